"""The unit's header: classes of the data contracts, arrays, enumerations and proxies."""
from model import (OWNED, PRIMITIVE_ARRAY, TYPES_PER_FILE, class_order, holds_objects, ident, kind_group, owns,
                   value_type)
from proxies import proxy_declarations


def header(unit):
    u = unit.name
    out = [f'// Generated from src/services/{u}/{u}.soap by codegen/soapgen; do not edit.',
           '#pragma once', '#include "platform/soap/Arg.h"', '#include "platform/soap/Proxy.h"', '#include "platform/soap/Remotable.h"',
           '#include <memory>', '#include <optional>', '', f'namespace {u} {{', '']
    classes = class_order(unit)
    for t in classes:
        out.append(f'class {t.binding};')
        if t.twin:
            out.append(f'class {t.twin_binding};')
    out.append('')
    for t in unit.types:
        if t.what == 'array':
            el = t.element
            if holds_objects(unit, t):
                out.append(f'using {t.binding} = platform::soap::TArray<{unit.by_name[el].binding}>;')
            elif el in unit.by_name:
                out.append(f'using {t.binding} = QList<qint32>;')
            else:
                out.append(f'using {t.binding} = {PRIMITIVE_ARRAY[el]};')
            out.append(f'extern const platform::soap::TArrayInfo {t.binding}_Info;')
        elif t.what == 'enum':
            vals = ', '.join(ident(v[0]) for v in t.values)
            out.append(f'enum class {t.binding} : int {{ {vals} }};')
            out.append(f'extern const platform::soap::TEnumInfo {t.binding}_Info;')
        elif t.what == 'alias':
            out.append(f'using {t.binding} = QString;')
            out.append(f'extern const platform::soap::TTypeInfo {t.binding}_Info;')
    out.append('')
    inline_after = []
    for position, t in enumerate(classes):
        base = f'::{u}::{unit.by_name[t.base].binding}' if t.base else 'platform::soap::TRemotable'
        out.append(f'class {t.binding} : public {base} {{')
        out.append('public:')
        out.append('    static const platform::soap::TClassInfo TypeInfo;')
        out.append('    const platform::soap::TClassInfo* ClassInfo() const override { return &TypeInfo; }')
        if owns(unit, t):
            out.append(f'    ~{t.binding}() override;')
        members = []
        for f in t.fields:
            g = kind_group(unit, f.kind)
            name = ident(f.name) if f.name != t.binding else f.name + '_'
            m = 'F' + f.name
            opt = f.flags & 1
            mark = f' {m}_Specified = true;' if opt else ''
            if g == 'object':
                # Held as the runtime reads it. The getter needs the class complete and follows the classes; the
                # setter is defined with the field tables, so that its conversion is compiled in one unit only.
                ct = f'::{u}::{unit.by_name[f.kind].binding}'
                out.append(f'    {ct}* {name}() const;')
                out.append(f'    void Set{f.name}(std::unique_ptr<{ct}> v);')
                inline_after.append(f'inline {ct}* {t.binding}::{name}() const {{ return static_cast<{ct}*>({m}.get()); }}')
                members.append(f'    std::unique_ptr<platform::soap::TRemotable> {m};')
            elif f.kind in OWNED:
                ct = 'platform::soap::' + OWNED[f.kind]
                out.append(f'    {ct}* {name}() const {{ return {m}.get(); }}')
                out.append(f'    void Set{f.name}(std::unique_ptr<{ct}> v) {{ {m} = std::move(v);{mark} }}')
                members.append(f'    std::unique_ptr<{ct}> {m};')
            elif g == 'array':
                at = f'::{u}::{unit.by_name[f.kind].binding}'
                out.append(f'    const {at}& {name}() const {{ return {m}; }}')
                out.append(f'    {at}& {name}() {{ return {m}; }}')
                out.append(f'    void Set{f.name}({at} v) {{ {m} = std::move(v);{mark} }}')
                members.append(f'    {at} {m};')
            else:
                vt = value_type(unit, f.kind)
                tt = vt
                if kind_group(unit, f.kind) == 'value' and f.kind in unit.by_name:  # enumeration
                    tt = f'::{u}::{unit.by_name[f.kind].binding}'
                    out.append(f'    {tt} {name}() const {{ return static_cast<{tt}>({m}); }}')
                    out.append(f'    void Set{f.name}({tt} v) {{ {m} = static_cast<int>(v);{mark} }}')
                else:
                    ret = f'const {vt}&' if vt in ('QString', 'QVariant') or 'TXMLDocumentRef' in vt else vt
                    par = ret
                    out.append(f'    {ret} {name}() const {{ return {m}; }}')
                    out.append(f'    void Set{f.name}({par} v) {{ {m} = v;{mark} }}')
                init = '' if vt in ('QString', 'QVariant') or 'TXMLDocumentRef' in vt else '{}'
                members.append(f'    {vt} {m}{init};')
            if opt:
                out.append(f'    bool {f.name}_Specified() const {{ return {m}_Specified; }}')
                members.append(f'    bool {m}_Specified = false;')
        if members:
            out.append('private:')
            out.extend(members)
            out.append(f'    friend struct FieldTable{position // TYPES_PER_FILE};')
        out.append('};')
        if t.twin:
            out.append(f'class {t.twin_binding} : public {t.binding} {{')
            out.append('public:')
            out.append('    static const platform::soap::TClassInfo TypeInfo;')
            out.append('    const platform::soap::TClassInfo* ClassInfo() const override { return &TypeInfo; }')
            out.append('};')
        out.append('')
    out.extend(inline_after)
    out.append('')
    out.extend(proxy_declarations(unit))
    out.append(f'void Register{u}();')
    out.append(f'void Finalize{u}();')
    out.append('')
    out.append(f'}} // namespace {u}')
    return '\n'.join(out) + '\n'
