"""The unit's sources: field tables and type information, and the registration run at load."""
from model import (OWNED, SIMPLE, TYPES_PER_FILE, array_storage_cast, class_order, cstr, holds_objects, kind_group, owns,
                   split_result, type_ref)
from proxies import proxy_body


def field_entry(unit, t, f):
    kind, info = type_ref(unit, f.kind)
    g = kind_group(unit, f.kind)
    m = 'F' + f.name
    member = f'static_cast<::{unit.name}::{t.binding}*>(o)->{m}'
    if g == 'array':
        a = unit.by_name[f.kind]
        ek = type_ref(unit, a.element)[0] if a.element in unit.by_name else SIMPLE[a.element][0]
        storage = array_storage_cast(unit, a, '&' + member, ref=True)
        addr = f'platform::soap::StoredArray<platform::soap::TKind::{ek}>({storage})'
    else:
        addr = f'platform::soap::Stored<platform::soap::TKind::{kind}>({member})'
    present = (f'[](platform::soap::TRemotable* o) -> bool* {{ return &static_cast<::{unit.name}::{t.binding}*>(o)->{m}_Specified; }}'
               if f.flags & 1 else 'nullptr')
    return (f'    {{{cstr(f.name)}, platform::soap::TKind::{kind}, {f.flags}, {info},\n'
            f'     [](platform::soap::TRemotable* o) -> void* {{ return {addr}; }},\n'
            f'     {present}}},')


def types_sources(unit):
    """One source per TYPES_PER_FILE classes: field tables, type information, destructors."""
    u = unit.name
    classes = class_order(unit)
    chunks = [classes[i:i + TYPES_PER_FILE] for i in range(0, len(classes), TYPES_PER_FILE)]
    files = []
    for k, chunk in enumerate(chunks):
        out = [f'// Generated from src/services/{u}/{u}.soap by codegen/soapgen; do not edit.',
               f'#include "{u}.h"', '', f'namespace {u} {{', '']
        out.append(f'struct FieldTable{k} {{')
        for t in chunk:
            if t.fields:
                out.append(f'    static const platform::soap::TFieldInfo {t.binding}[{len(t.fields)}];')
        out.append('};')
        out.append('')
        for t in chunk:
            if t.fields:
                out.append(f'const platform::soap::TFieldInfo FieldTable{k}::{t.binding}[{len(t.fields)}] = {{')
                for f in t.fields:
                    out.append(field_entry(unit, t, f))
                out.append('};')
            fields = f'FieldTable{k}::{t.binding}' if t.fields else 'nullptr'
            base = f'&{unit.by_name[t.base].binding}::TypeInfo' if t.base else 'nullptr'
            out.append(f'const platform::soap::TClassInfo {t.binding}::TypeInfo = {{{{platform::soap::TKind::Object, '
                       f'{cstr(t.binding)}}}, {base}, {fields}, {len(t.fields)}, '
                       f'[]() -> platform::soap::TRemotable* {{ return new {t.binding}; }}}};')
            if t.twin:
                out.append(f'const platform::soap::TClassInfo {t.twin_binding}::TypeInfo = {{{{platform::soap::TKind::Object, '
                           f'{cstr(t.twin_binding)}}}, &{t.binding}::TypeInfo, nullptr, 0, '
                           f'[]() -> platform::soap::TRemotable* {{ return new {t.twin_binding}; }}}};')
            for f in t.fields:
                if kind_group(unit, f.kind) == 'object':
                    ct = f'::{u}::{unit.by_name[f.kind].binding}'
                    mark = f' F{f.name}_Specified = true;' if f.flags & 1 else ''
                    out.append(f'void {t.binding}::Set{f.name}(std::unique_ptr<{ct}> v) {{ F{f.name} = std::move(v);{mark} }}')
            if owns(unit, t):
                out.append(f'{t.binding}::~{t.binding}()')
                out.append('{')
                for f in t.fields:  # arrays of objects first, in field order
                    if kind_group(unit, f.kind) == 'array' and holds_objects(unit, unit.by_name[f.kind]):
                        out.append(f'    F{f.name}.Clear();')
                for f in t.fields:  # then the object-valued fields; reset clears the member, then destroys
                    g = kind_group(unit, f.kind)
                    if g in ('object', 'xml') or f.kind in OWNED:
                        out.append(f'    F{f.name}.reset();')
                out.append('}')
            out.append('')
        out.append(f'}} // namespace {u}')
        files.append('\n'.join(out) + '\n')
    return files


def registration_source(unit):
    u = unit.name
    out = [f'// Generated from src/services/{u}/{u}.soap by codegen/soapgen; do not edit.',
           f'#include "{u}.h"', '#include "platform/soap/Registry.h"', '', f'namespace {u} {{', '']
    for t in unit.types:
        if t.what == 'array':
            el = t.element
            if el in unit.by_name:
                ek, einfo = type_ref(unit, el)
            else:
                ek, einfo = SIMPLE[el][0], 'nullptr'
            out.append(f'const platform::soap::TArrayInfo {t.binding}_Info = {{{{platform::soap::TKind::Array, '
                       f'{cstr(t.binding)}}}, platform::soap::TKind::{ek}, {einfo}}};')
        elif t.what == 'enum':
            out.append(f'static const char* const {t.binding}_Values[] = {{' +
                       ', '.join(cstr(v[1]) for v in t.values) + '};')
            out.append(f'const platform::soap::TEnumInfo {t.binding}_Info = {{{{platform::soap::TKind::Enumeration, '
                       f'{cstr(t.binding)}}}, {t.binding}_Values, {len(t.values)}}};')
        elif t.what == 'alias':
            out.append(f'const platform::soap::TTypeInfo {t.binding}_Info = {{platform::soap::TKind::Text, {cstr(t.binding)}}};')
    out.append('')
    for i in unit.interfaces:
        for n, op in enumerate(i.ops):
            if op.params:
                out.append(f'static const platform::soap::TParamDef {i.name}_{n}_Params[] = {{')
                for p in op.params:
                    kind, info = type_ref(unit, p.kind)
                    out.append(f'    {{{cstr(p.name)}, platform::soap::TKind::{kind}, {info}, '
                               f'platform::soap::TParamDir::{p.direction}}},')
                out.append('};')
        out.append(f'static const platform::soap::TMethodDef {i.name}_Methods[] = {{')
        for n, op in enumerate(i.ops):
            params = f'{i.name}_{n}_Params' if op.params else 'nullptr'
            if op.result:
                name, element = split_result(op.result)
                kind, info = type_ref(unit, name, element)
            else:
                kind, info = 'None', 'nullptr'
            out.append(f'    {{{cstr(op.name)}, {params}, {len(op.params)}, platform::soap::TKind::{kind}, {info}}},')
        out.append('};')
        out.append(f'const platform::soap::TInterfaceInfo {i.name}_Info = {{{cstr(i.name)}, {i.name}_Methods, {len(i.ops)}}};')
        out.append('')
        for n, op in enumerate(i.ops):
            out.extend(proxy_body(unit, i, n, op))
            out.append('')
    # The registrations as constant tables, run in order by the runtime.
    intf_rows, method_rows, type_rows = [], [], []
    for i in unit.interfaces:
        intf_rows.append(f'    {{&{i.name}_Info, {cstr(i.ns)}, {cstr(i.encoding)}, {cstr(i.action)}, '
                         f'{"true" if i.document else "false"}}},')
        for op in i.ops:
            if op.method_info:
                ret, flags = op.method_info
                method_rows.append(f'    {{&{i.name}_Info, {cstr(op.name)}, nullptr, {cstr(attr(ReturnName=ret))}, {flags}}},')
            for name, ns, item, flags in op.param_infos:
                pname = name if name is not None else (op.method_info[0] if op.method_info else 'return')
                method_rows.append(f'    {{&{i.name}_Info, {cstr(op.name)}, {cstr(pname)}, '
                                   f'{cstr(attr(Namespace=ns, ArrayItemName=item))}, {flags}}},')
    K = 'platform::soap::TTypeRegistrationKind::'
    for t in unit.types:
        xml = '' if t.xml == t.binding else t.xml
        if t.what == 'complex':
            type_rows.append(f'    {{{K}Class, &{t.binding}::TypeInfo, {cstr(t.ns)}, {cstr(t.binding)}, {cstr(xml)}}},')
            if t.twin:
                twin_xml = '' if t.xml == t.twin_binding else t.xml
                type_rows.append(f'    {{{K}Class, &{t.twin_binding}::TypeInfo, {cstr(t.ns)}, {cstr(t.twin_binding)}, '
                                 f'{cstr(twin_xml)}}},')
            for f in t.fields:
                if kind_group(unit, f.kind) == 'array' and f.item:
                    type_rows.append(f'    {{{K}ExternalPropName, &{t.binding}::TypeInfo, "", {cstr(f.name)}, '
                                     f'{cstr(attr(ArrayItemName=f.item))}}},')
        else:
            type_rows.append(f'    {{{K}Info, &{t.binding}_Info, {cstr(t.ns)}, {cstr(t.binding)}, {cstr(xml)}}},')
    out.append('namespace {')
    out.append('int gInitCount = 0;')
    tables = []
    for rows, ctype, var in ((intf_rows, 'TInterfaceRegistration', 'kInterfaces'),
                             (method_rows, 'TMethodRegistration', 'kMethods'),
                             (type_rows, 'TTypeRegistration', 'kTypes')):
        if rows:
            out.append(f'const platform::soap::{ctype} {var}[] = {{')
            out.extend(rows)
            out.append('};')
            tables.append(f'{var}, {len(rows)}')
        else:
            tables.append('nullptr, 0')
    out.append('} // namespace')
    out.append('')
    out.append(f'void Register{u}()')
    out.append('{')
    out.append('    if (gInitCount++ != 0) return;')
    out.append(f'    platform::soap::RegisterUnit({cstr(u)}, {", ".join(tables)});')
    out.append('}')
    out.append('')
    out.append('// Unloading takes the entries out: they point into this library, the registries may outlive it.')
    out.append(f'void Finalize{u}()')
    out.append('{')
    out.append('    gInitCount = 0;')
    out.append(f'    platform::soap::UnregisterUnit({cstr(u)});')
    out.append('}')
    out.append('')
    out.append(f'}} // namespace {u}')
    return '\n'.join(out) + '\n'


def attr(ReturnName='', Namespace='', ArrayItemName=''):
    parts = []
    if ReturnName:
        parts.append(f'ReturnName="{ReturnName}"')
    if Namespace:
        parts.append(f'Namespace="{Namespace}"')
    if ArrayItemName:
        parts.append(f'ArrayItemName="{ArrayItemName}"')
    return '[' + ', '.join(parts) + ']' if parts else ''
