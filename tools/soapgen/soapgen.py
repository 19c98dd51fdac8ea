#!/usr/bin/env python3
"""Turns the SOAP contract descriptions under src/services/<Unit>/<Unit>.soap into C++.

  soapgen.py --list UNIT.soap                  prints the files it would write, one a line
  soapgen.py --deps UNIT.soap                  prints the files it includes, one a line
  soapgen.py --out DIR UNIT.soap               writes the unit's header, type and proxy sources
  soapgen.py --out DIR --units LIST UNIT.soap...  writes ServiceUnits.cpp, registering the units in LIST's order

Files are rewritten only when their text changes, so an edit to one unit recompiles that unit only.
"""
import argparse
import os
import re
import shlex
import sys

SIMPLE = {
    # kind: (TKind, C++ value type, parameter type, result type)
    'text': ('Text', 'QString', 'const QString&', 'QString'),
    'int': ('Int', 'qint32', 'qint32', 'qint32'),
    'short': ('Short', 'qint16', 'qint16', 'qint16'),
    'long': ('Long', 'qint64', 'qint64', 'qint64'),
    'unsignedByte': ('UnsignedByte', 'quint8', 'quint8', 'quint8'),
    'double': ('Double', 'double', 'double', 'double'),
    'boolean': ('Boolean', 'bool', 'bool', 'bool'),
    'any': ('Any', 'QVariant', 'const QVariant&', 'QVariant'),
    'xml': ('XmlDocument', 'platform::soap::TXMLDocumentRef', 'const platform::soap::TXMLDocumentRef&',
            'platform::soap::TXMLDocumentRef'),
}
OWNED = {'decimal': 'TXSDecimal', 'dateTime': 'TXSDateTime'}
PRIMITIVE_ARRAY = {'text': 'QStringList', 'int': 'QList<qint32>', 'unsignedByte': 'QByteArray',
                   'any': 'QVariantList'}
FLAG_WORDS = {'optional': 1, 'unbounded': 2, 'nillable': 4, 'unqualified': 8, 'reference': 128}
CPP_KEYWORDS = set('''alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq'''.split())
TYPES_PER_FILE = 40


class DescriptionError(Exception):
    pass


def ident(name):
    return name + '_' if name in CPP_KEYWORDS else name


def cstr(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def qstr(text):
    if not text:
        return 'QString()'
    if all(ord(c) < 128 for c in text):
        return 'QStringLiteral(' + cstr(text) + ')'
    return 'QString::fromUtf8(' + cstr(text) + ')'


class Field:
    def __init__(self, name, kind, flags, item, line):
        self.name, self.kind, self.flags, self.item, self.line = name, kind, flags, item, line


class Type:
    def __init__(self, what, name, line):
        self.what, self.name, self.line = what, name, line  # complex | array | enum | alias
        self.xml = name
        self.ns = None
        self.base = None
        self.twin = False
        self.fields = []
        self.element = None   # array element kind or type name
        self.values = []      # enum: (identifier, xml text)
        self.binding = None
        self.twin_binding = None
        self.included = False  # declared in an included file: kept only where the unit reaches it
        self.unsorted = False


class Param:
    def __init__(self, name, kind, nillable, direction):
        self.name, self.kind, self.nillable, self.direction = name, kind, nillable, direction


class Op:
    def __init__(self, name, params, result, line):
        self.name, self.params, self.result, self.line = name, params, result, line
        self.method_info = None   # (return name, flags)
        self.param_infos = []     # (param name, namespace, item, flags)


class Interface:
    def __init__(self, name, line):
        self.name, self.line = name, line
        self.ns = None
        self.action = ''
        self.document = False
        self.encoding = ''
        self.rules = None
        self.ops = []


class Unit:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.namespaces = {}
        self.defaults = {'text': 0, 'object': 0, 'array': 0, 'value': 0, 'xml': 0, 'any': 0}
        self.items_registered = False
        self.fields_sorted = False
        self.types = []
        self.by_name = {}
        self.interfaces = []


def parse_flags(words, where):
    flags = 0
    for w in words:
        if w == 'required':
            continue
        if w not in FLAG_WORDS:
            raise DescriptionError(f'{where}: unknown flag "{w}"')
        flags |= FLAG_WORDS[w]
    return flags


def parse(path):
    unit = Unit(path)
    current = None      # the type or interface that indented lines belong to
    current_op = None
    for where, raw, included in read_lines(path, set()):
        text = raw.rstrip('\n')
        stripped = text.split('#', 1)[0].rstrip() if '"' not in text else strip_comment(text)
        if not stripped.strip():
            continue
        indent = len(stripped) - len(stripped.lstrip(' '))
        try:
            words = shlex.split(stripped, posix=True)
        except ValueError as e:
            raise DescriptionError(f'{where}: {e}')
        head = words[0]
        if indent == 0:
            current_op = None
            current = None
            if head == 'unit':
                unit.name = words[1]
            elif head == 'namespace':
                if len(words) != 4 or words[2] != '=':
                    raise DescriptionError(f'{where}: namespace ALIAS = "URI"')
                unit.namespaces[words[1]] = words[3]
            elif head == 'defaults':
                for w in words[1:]:
                    group, _, flags = w.partition('=')
                    if group not in unit.defaults:
                        raise DescriptionError(f'{where}: unknown kind group "{group}"')
                    unit.defaults[group] = parse_flags([x for x in flags.split(',') if x], where)
            elif head == 'items':
                unit.items_registered = words[1] == 'registered'
            elif head == 'fields':
                unit.fields_sorted = words[1] == 'sorted'
            elif head in ('complex', 'array', 'enum', 'alias'):
                t = Type(head, words[1], where)
                t.included = included
                rest = words[2:]
                i = 0
                while i < len(rest):
                    w = rest[i]
                    if w == 'xml':
                        t.xml = rest[i + 1]; i += 2
                    elif w == 'extends':
                        t.base = rest[i + 1]; i += 2
                    elif w == 'in':
                        t.ns = resolve_ns(unit, rest[i + 1], where); i += 2
                    elif w == 'of' or (head == 'alias' and w in SIMPLE):
                        if w == 'of':
                            t.element = rest[i + 1]; i += 2
                        else:
                            t.element = w; i += 1
                    elif w == 'twin':
                        t.twin = True; i += 1
                    elif w == 'unsorted':
                        t.unsorted = True; i += 1
                    else:
                        raise DescriptionError(f'{where}: unexpected "{w}"')
                if t.name in unit.by_name:
                    raise DescriptionError(f'{where}: {t.name} declared twice')
                unit.by_name[t.name] = t
                unit.types.append(t)
                current = t
            elif head == 'interface':
                intf = Interface(words[1], where)
                rest = words[2:]
                i = 0
                while i < len(rest):
                    w = rest[i]
                    if w == 'in':
                        intf.ns = resolve_ns(unit, rest[i + 1], where); i += 2
                    elif w == 'action':
                        intf.action = expand(unit, rest[i + 1], where); i += 2
                    elif w == 'document':
                        intf.document = True; i += 1
                    elif w == 'encoding':
                        intf.encoding = '' if rest[i + 1] == 'none' else rest[i + 1]; i += 2
                    elif w == 'params':
                        intf.rules = rest[i + 1]; i += 2
                    else:
                        raise DescriptionError(f'{where}: unexpected "{w}"')
                unit.interfaces.append(intf)
                current = intf
            else:
                raise DescriptionError(f'{where}: unknown declaration "{head}"')
            continue
        if current is None:
            raise DescriptionError(f'{where}: indented line outside a declaration')
        if isinstance(current, Interface):
            if indent >= 4 and current_op is not None:
                parse_registration(unit, current_op, words, where)
            else:
                current_op = parse_op(stripped.strip(), where)
                current.ops.append(current_op)
        elif current.what == 'complex':
            if len(words) < 2:
                raise DescriptionError(f'{where}: field NAME KIND [flags]')
            name, kind, rest = words[0], words[1], words[2:]
            item = None
            explicit = None
            flag_words = []
            i = 0
            while i < len(rest):
                w = rest[i]
                if w == 'item':
                    item = rest[i + 1]; i += 2
                elif w.startswith('flags='):
                    explicit = int(w[6:]); i += 1
                else:
                    flag_words.append(w); i += 1
            current.fields.append(Field(name, kind, (explicit, flag_words), item, where))
        elif current.what == 'enum':
            current.values.append((words[0], words[1] if len(words) > 1 else words[0]))
        else:
            raise DescriptionError(f'{where}: {current.what} {current.name} has no members')
    if not unit.name:
        raise DescriptionError(f'{path}: no unit line')
    prune(unit)
    resolve(unit)
    return unit


def read_lines(path, seen):
    """(where, line, included) of a description, with "include FILE" lines replaced by that file's lines."""
    real = os.path.realpath(path)
    if real in seen:
        raise DescriptionError(f'{path}: included twice')
    seen.add(real)
    with open(path, encoding='utf-8') as f:
        lines = f.readlines()
    out = []
    for number, raw in enumerate(lines, 1):
        m = re.match(r'^include\s+(\S+)\s*(?:#.*)?$', raw)
        if m:
            inner = os.path.join(os.path.dirname(path), m.group(1))
            if not os.path.exists(inner):
                raise DescriptionError(f'{path}:{number}: no file {inner}')
            out.extend((w, r, True) for w, r, _ in read_lines(inner, seen))
        else:
            out.append((f'{path}:{number}', raw, False))
    return out


def included_files(path):
    return sorted({os.path.realpath(w.rsplit(':', 1)[0]) for w, _, inc in read_lines(path, set()) if inc})


def prune(unit):
    """Drops the included types that neither the unit's interfaces nor its own types reach."""
    if not any(t.included for t in unit.types):
        return
    keep = set()
    stack = [t.name for t in unit.types if not t.included]
    for i in unit.interfaces:
        for op in i.ops:
            stack.extend(p.kind for p in op.params)
            if op.result:
                stack.append(op.result.split('.')[0])
    while stack:
        name = stack.pop()
        t = unit.by_name.get(name)
        if t is None or name in keep:
            continue
        keep.add(name)
        stack.extend(x for x in (t.base, t.element) if x)
        stack.extend(f.kind for f in t.fields)
    unit.types = [t for t in unit.types if t.name in keep]
    unit.by_name = {t.name: t for t in unit.types}


def strip_comment(text):
    out, quoted = [], False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == '#' and not quoted:
            break
        out.append(c)
    return ''.join(out).rstrip()


def resolve_ns(unit, word, where):
    if ':' in word and word.split(':', 1)[0] in unit.namespaces:
        alias, path = word.split(':', 1)
        return unit.namespaces[alias] + path
    if word in unit.namespaces:
        return unit.namespaces[word]
    if re.match(r'^[a-z]+:', word):
        return word
    raise DescriptionError(f'{where}: unknown namespace "{word}"')


def expand(unit, text, where):
    def sub(m):
        if m.group(1) not in unit.namespaces:
            raise DescriptionError(f'{where}: unknown namespace "{m.group(1)}"')
        return unit.namespaces[m.group(1)]
    return re.sub(r'\{(\w+)\}', sub, text)


OP_RE = re.compile(r'^(\w+)\((.*)\)\s*(?::\s*(\S+))?$')


def parse_op(text, where):
    m = OP_RE.match(text)
    if not m:
        raise DescriptionError(f'{where}: operation NAME(PARAM KIND, ...) [: RESULT]')
    params = []
    for part in [p.strip() for p in m.group(2).split(',') if p.strip()]:
        w = part.split()
        if len(w) < 2:
            raise DescriptionError(f'{where}: parameter NAME KIND [nillable] [inout|out]')
        direction = 'In'
        nillable = False
        for x in w[2:]:
            if x == 'inout':
                direction = 'InOut'
            elif x == 'out':
                direction = 'Out'
            elif x == 'nillable':
                nillable = True
            else:
                raise DescriptionError(f'{where}: unexpected "{x}"')
        params.append(Param(w[0], w[1], nillable, direction))
    return Op(m.group(1), params, m.group(3), where)


def parse_registration(unit, op, words, where):
    # return NAME flags N | param NAME [ns NS] [item X] flags N | result [ns NS] [item X] flags N
    head = words[0]
    rest = words[1:]
    if head == 'return':
        if len(rest) != 3 or rest[1] != 'flags':
            raise DescriptionError(f'{where}: return NAME flags N')
        op.method_info = (rest[0], int(rest[2]))
        return
    if head not in ('param', 'result'):
        raise DescriptionError(f'{where}: unknown registration "{head}"')
    name = None
    if head == 'param':
        name, rest = rest[0], rest[1:]
    ns = item = ''
    flags = 0
    i = 0
    while i < len(rest):
        if rest[i] == 'ns':
            ns = resolve_ns(unit, rest[i + 1], where)
        elif rest[i] == 'item':
            item = rest[i + 1]
        elif rest[i] == 'flags':
            flags = int(rest[i + 1])
        else:
            raise DescriptionError(f'{where}: unexpected "{rest[i]}"')
        i += 2
    op.param_infos.append((name, ns, item, flags))  # name None: the result, under its result name


def kind_group(unit, kind):
    if kind == 'text':
        return 'text'
    if kind in ('xml', 'any'):
        return kind
    if kind in SIMPLE or kind in OWNED:
        return 'value'
    t = unit.by_name.get(kind)
    if t is None:
        return None
    return {'complex': 'object', 'array': 'array', 'enum': 'value', 'alias': 'text'}[t.what]


def resolve(unit):
    taken = set()

    def claim(name, where):
        if name in taken:
            raise DescriptionError(f'{where}: binding name {name} taken twice')
        taken.add(name)

    # Twins take the XML name; the complex-type class takes the first free numeric suffix.
    declared = {t.name for t in unit.types} | {i.name for i in unit.interfaces}
    for t in unit.types:
        if t.twin:
            t.twin_binding = t.name
            claim(t.name, t.line)
            k = 2
            while f'{t.name}{k}' in declared or f'{t.name}{k}' in taken:
                k += 1
            t.binding = f'{t.name}{k}'
            claim(t.binding, t.line)
        else:
            t.binding = t.name
            claim(t.name, t.line)
    for i in unit.interfaces:
        claim(i.name, i.line)
        if i.ns is None:
            raise DescriptionError(f'{i.line}: interface {i.name} has no namespace')
    for t in unit.types:
        if t.what in ('complex', 'enum', 'alias') and t.ns is None:
            raise DescriptionError(f'{t.line}: {t.name} has no namespace')
        if t.what == 'array':
            el = t.element
            if el in unit.by_name:
                if t.ns is None:
                    t.ns = unit.by_name[el].ns
            elif el not in PRIMITIVE_ARRAY:
                raise DescriptionError(f'{t.line}: array of unknown "{el}"')
            elif t.ns is None:
                raise DescriptionError(f'{t.line}: array of {el} needs a namespace')
        if t.what == 'complex':
            if t.base and (t.base not in unit.by_name or unit.by_name[t.base].what != 'complex'):
                raise DescriptionError(f'{t.line}: unknown base "{t.base}"')
            names = set()
            if unit.fields_sorted and not t.unsorted:
                for a, b in zip(t.fields, t.fields[1:]):
                    if not a.name < b.name:  # character-code order
                        raise DescriptionError(f'{b.line}: field {b.name} of {t.name} must come before {a.name}')
            for f in t.fields:
                if f.name in names:
                    raise DescriptionError(f'{f.line}: field {f.name} twice')
                names.add(f.name)
                group = kind_group(unit, f.kind)
                if group is None:
                    raise DescriptionError(f'{f.line}: unknown kind "{f.kind}"')
                explicit, words = f.flags
                if explicit is not None:
                    flags = explicit
                else:
                    flags = unit.defaults[group]
                    for w in words:
                        if w == 'required':
                            flags &= ~1
                        elif w == 'notnillable':
                            flags &= ~4
                        elif w in FLAG_WORDS:
                            flags |= FLAG_WORDS[w]
                        else:
                            raise DescriptionError(f'{f.line}: unknown flag "{w}"')
                f.flags = flags
                if group == 'array' and f.item is None and unit.items_registered:
                    f.item = element_xml(unit, unit.by_name[f.kind])
    for i in unit.interfaces:
        for op in i.ops:
            for p in op.params:
                if kind_group(unit, p.kind) is None:
                    raise DescriptionError(f'{op.line}: unknown kind "{p.kind}"')
            if op.result and kind_group(unit, op.result.split('.')[0]) is None:
                raise DescriptionError(f'{op.line}: unknown result "{op.result}"')
            if i.rules == 'wcf':
                apply_wcf_rules(unit, op)
            elif i.rules is not None:
                raise DescriptionError(f'{i.line}: unknown parameter rules "{i.rules}"')


def holds_objects(unit, array):
    """Arrays of complex types own their elements; arrays of enumerations hold ordinals."""
    el = unit.by_name.get(array.element)
    return el is not None and el.what == 'complex'


def element_xml(unit, array):
    el = array.element
    if el in unit.by_name:
        return unit.by_name[el].xml
    return {'text': 'string', 'int': 'int', 'unsignedByte': 'unsignedByte', 'any': 'anyType'}[el]


def apply_wcf_rules(unit, op):
    """Method and parameter registrations of the data-contract services."""
    ret = op.name + 'Result'
    op.method_info = (ret, 5)
    for p in op.params:
        t = unit.by_name.get(p.kind)
        if p.kind == 'text':
            op.param_infos.append((p.name, '', '', 4))
        elif t is not None and (t.what == 'enum' or t.name == 'StreamBody'):
            op.param_infos.append((p.name, t.ns, '', 0))
        elif t is not None and t.what == 'complex':
            op.param_infos.append((p.name, t.ns, '', 4))
        elif t is not None and t.what == 'array':
            op.param_infos.append((p.name, t.ns, element_xml(unit, t), 4))
        elif p.nillable:
            op.param_infos.append((p.name, '', '', 4))
    if op.result:
        t = unit.by_name.get(op.result)
        ns = t.ns if t is not None and t.what != 'alias' else ''
        item = element_xml(unit, t) if t is not None and t.what == 'array' else ''
        op.param_infos.append((None, ns, item, 4))


# --- code

def type_ref(unit, kind, element=False):
    """(TKind, type-info expression or nullptr) of a kind word."""
    if kind in SIMPLE:
        return SIMPLE[kind][0], 'nullptr'
    if kind in OWNED:
        return ('Decimal' if kind == 'decimal' else 'DateTime'), 'nullptr'
    t = unit.by_name[kind]
    if t.what == 'complex':
        return 'Object', f'&{t.twin_binding if element else t.binding}::TypeInfo'
    if t.what == 'array':
        return 'Array', f'&{t.binding}_Info'
    if t.what == 'enum':
        return 'Enumeration', f'&{t.binding}_Info'
    return 'Text', f'&{t.binding}_Info'


def split_result(result):
    if result and result.endswith('.element'):
        return result[:-len('.element')], True
    return result, False


def value_type(unit, kind):
    """C++ storage type of a field of that kind."""
    if kind in SIMPLE:
        return SIMPLE[kind][1]
    if kind in OWNED:
        return 'platform::soap::' + OWNED[kind] + '*'
    t = unit.by_name[kind]
    if t.what == 'complex':
        return 'platform::soap::TRemotable*'
    if t.what == 'enum':
        return 'int'
    if t.what == 'alias':
        return 'QString'
    return f'::{unit.name}::{t.binding}'


def array_storage_cast(unit, t, expr):
    if holds_objects(unit, t):
        return f'static_cast<platform::soap::TObjectArray*>({expr})'
    return expr


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def class_order(unit):
    """Complex types with every base before the types deriving from it."""
    done, order = set(), []

    def visit(t):
        if t.name in done:
            return
        if t.base:
            visit(unit.by_name[t.base])
        done.add(t.name)
        order.append(t)
    for t in unit.types:
        if t.what == 'complex':
            visit(t)
    return order


def owns(unit, t):
    for f in t.fields:
        g = kind_group(unit, f.kind)
        if g in ('object', 'xml') or f.kind in OWNED:
            return True
        if g == 'array' and holds_objects(unit, unit.by_name[f.kind]):
            return True
    return False


def header(unit):
    u = unit.name
    out = [f'// Generated from src/services/{u}/{u}.soap by tools/soapgen; do not edit.',
           '#pragma once', '#include "platform/soap/Proxy.h"', '#include "platform/soap/Remotable.h"',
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
                ct = f'::{u}::{unit.by_name[f.kind].binding}'
                out.append(f'    {ct}* {name}() const;')
                out.append(f'    void Set{f.name}({ct}* v);')
                inline_after.append(f'inline {ct}* {t.binding}::{name}() const {{ return static_cast<{ct}*>({m}); }}')
                inline_after.append(f'inline void {t.binding}::Set{f.name}({ct}* v) {{ if (v != {m}) FreeField({m}); {m} = v;{mark} }}')
                members.append(f'    platform::soap::TRemotable* {m} = nullptr;')
            elif f.kind in OWNED:
                ct = 'platform::soap::' + OWNED[f.kind]
                out.append(f'    {ct}* {name}() const {{ return {m}; }}')
                out.append(f'    void Set{f.name}({ct}* v) {{ if (v != {m}) FreeField({m}); {m} = v;{mark} }}')
                members.append(f'    {ct}* {m} = nullptr;')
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
    for i in unit.interfaces:
        out.append(f'extern const platform::soap::TInterfaceInfo {i.name}_Info;')
        out.append(f'class {i.name} : public platform::soap::TSoapProxy {{')
        out.append('public:')
        out.append(f'    explicit {i.name}(const QString& url = QString()) : TSoapProxy(&{i.name}_Info, url) {{}}')
        for op in i.ops:
            out.append(f'    {proxy_signature(unit, op)};')
        out.append('};')
        out.append('')
    out.append(f'void Register{u}();')
    out.append(f'void Finalize{u}();')
    out.append('')
    out.append(f'}} // namespace {u}')
    return '\n'.join(out) + '\n'


def param_decl(unit, p):
    u = unit.name
    t = unit.by_name.get(p.kind)
    if p.direction != 'In':
        vt = value_type(unit, p.kind) if (t is None or t.what != 'complex') else None
        if vt is None or p.kind in OWNED:
            raise DescriptionError(f'{p.name}: in/out and out parameters are simple values only')
        return f'{vt}& {ident(p.name)}'
    if optional_value(p):
        return f'std::optional<{SIMPLE[p.kind][1]}> {ident(p.name)}'
    if p.kind in SIMPLE:
        return f'{SIMPLE[p.kind][2]} {ident(p.name)}'
    if p.kind in OWNED:
        # Null stands for nil, so only a nillable one is taken by pointer.
        if p.nillable:
            return f'const platform::soap::{OWNED[p.kind]}* {ident(p.name)}'
        return f'const platform::soap::{OWNED[p.kind]}& {ident(p.name)}'
    if t.what == 'complex':
        return f'const ::{u}::{t.binding}* {ident(p.name)}'
    if t.what == 'array':
        return f'const ::{u}::{t.binding}& {ident(p.name)}'
    if t.what == 'enum':
        return f'::{u}::{t.binding} {ident(p.name)}'
    return f'const QString& {ident(p.name)}'


def optional_value(p):
    """A nillable scalar input: the proxy takes it as std::optional, nil when empty."""
    return p.direction == 'In' and p.nillable and p.kind in SIMPLE and p.kind not in ('text', 'any', 'xml')


def result_type(unit, result):
    if not result:
        return 'void'
    name, element = split_result(result)
    if name in SIMPLE:
        return SIMPLE[name][3]
    if name in OWNED:
        return f'std::unique_ptr<platform::soap::{OWNED[name]}>'
    t = unit.by_name[name]
    if t.what == 'complex':
        return f'std::unique_ptr<::{unit.name}::{t.twin_binding if element else t.binding}>'
    if t.what == 'array':
        return f'::{unit.name}::{t.binding}'
    if t.what == 'enum':
        return f'::{unit.name}::{t.binding}'
    return 'QString'


def proxy_signature(unit, op, owner=None):
    params = ', '.join(param_decl(unit, p) for p in op.params)
    prefix = f'{owner}::' if owner else ''
    return f'{result_type(unit, op.result)} {prefix}{ident(op.name)}({params})'


def proxy_body(unit, intf, index, op):
    lines = [proxy_signature(unit, op, intf.name), '{']
    args = []
    for n, p in enumerate(op.params):
        t = unit.by_name.get(p.kind)
        name = ident(p.name)
        if p.direction != 'In':
            args.append(f'&{name}')
        elif optional_value(p):
            lines.append(f'    auto a{n} = {name};')
            args.append(f'a{n} ? static_cast<void*>(&*a{n}) : nullptr')
        elif p.kind in OWNED:
            address = name if p.nillable else f'&{name}'
            lines.append(f'    auto* a{n} = const_cast<platform::soap::{OWNED[p.kind]}*>({address});')
            args.append(f'&a{n}')
        elif t is not None and t.what == 'complex':
            lines.append(f'    auto* a{n} = const_cast<platform::soap::TRemotable*>(static_cast<const platform::soap::TRemotable*>({name}));')
            args.append(f'&a{n}')
        elif t is not None and t.what == 'array':
            target = f'const_cast<::{unit.name}::{t.binding}*>(&{name})'
            args.append(array_storage_cast(unit, t, target))
        elif t is not None and t.what == 'enum':
            lines.append(f'    int a{n} = static_cast<int>({name});')
            args.append(f'&a{n}')
        else:
            lines.append(f'    auto a{n} = {name};')
            args.append(f'&a{n}')
    if args:
        lines.append('    void* args[] = {' + ', '.join(args) + '};')
    argv = 'args' if args else 'nullptr'
    result, element = split_result(op.result)
    if not result:
        lines.append(f'    Invoke({index}, {argv}, nullptr);')
    else:
        t = unit.by_name.get(result)
        if result in OWNED:
            lines.append(f'    platform::soap::{OWNED[result]}* r = nullptr;')
            lines.append(f'    Invoke({index}, {argv}, &r);')
            lines.append(f'    return std::unique_ptr<platform::soap::{OWNED[result]}>(r);')
        elif t is not None and t.what == 'complex':
            cls = t.twin_binding if element else t.binding
            lines.append('    platform::soap::TRemotable* r = nullptr;')
            lines.append(f'    Invoke({index}, {argv}, &r);')
            lines.append(f'    return std::unique_ptr<::{unit.name}::{cls}>(static_cast<::{unit.name}::{cls}*>(r));')
        elif t is not None and t.what == 'array':
            lines.append(f'    ::{unit.name}::{t.binding} r;')
            lines.append(f'    Invoke({index}, {argv}, {array_storage_cast(unit, t, "&r")});')
            lines.append('    return r;')
        elif t is not None and t.what == 'enum':
            lines.append('    int r = 0;')
            lines.append(f'    Invoke({index}, {argv}, &r);')
            lines.append(f'    return static_cast<::{unit.name}::{t.binding}>(r);')
        else:
            lines.append(f'    {result_type(unit, op.result)} r{{}};')
            lines.append(f'    Invoke({index}, {argv}, &r);')
            lines.append('    return r;')
    lines.append('}')
    return lines


def field_entry(unit, t, f):
    kind, info = type_ref(unit, f.kind)
    g = kind_group(unit, f.kind)
    m = 'F' + f.name
    addr = f'&static_cast<::{unit.name}::{t.binding}*>(o)->{m}'
    if g == 'array':
        addr = array_storage_cast(unit, unit.by_name[f.kind], addr)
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
        out = [f'// Generated from src/services/{u}/{u}.soap by tools/soapgen; do not edit.',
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
            if owns(unit, t):
                out.append(f'{t.binding}::~{t.binding}()')
                out.append('{')
                for f in t.fields:  # arrays of objects first, in field order
                    if kind_group(unit, f.kind) == 'array' and holds_objects(unit, unit.by_name[f.kind]):
                        out.append(f'    F{f.name}.Clear();')
                for f in t.fields:  # then the object-valued fields
                    g = kind_group(unit, f.kind)
                    if g == 'object' or f.kind in OWNED:
                        out.append(f'    FreeField(F{f.name});')
                    elif g == 'xml':
                        out.append(f'    F{f.name}.reset();')
                out.append('}')
            out.append('')
        out.append(f'}} // namespace {u}')
        files.append('\n'.join(out) + '\n')
    return files


def registration_source(unit):
    u = unit.name
    out = [f'// Generated from src/services/{u}/{u}.soap by tools/soapgen; do not edit.',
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
    out.append('// Unloading unregisters nothing: the entries go with the runtime\'s registries.')
    out.append(f'void Finalize{u}() {{ gInitCount = 0; }}')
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


def outputs(unit):
    n = -(-len(class_order(unit)) // TYPES_PER_FILE)
    names = [f'{unit.name}.h', f'{unit.name}_reg.cpp'] + [f'{unit.name}_types{k}.cpp' for k in range(n)]
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--list', action='store_true')
    ap.add_argument('--deps', action='store_true')
    ap.add_argument('--out')
    ap.add_argument('--units')
    ap.add_argument('descriptions', nargs='*')
    a = ap.parse_args()
    try:
        if a.units:
            with open(a.units, encoding='utf-8') as f:
                names = [l.split('#', 1)[0].strip() for l in f if l.split('#', 1)[0].strip()]
            if a.list:
                print('ServiceUnits.cpp')
                return 0
            out = ['// Generated by tools/soapgen; do not edit.', '#include "services/ServiceUnits.h"']
            out += [f'#include "{n}.h"' for n in names]
            out += ['', '// Registers every binding unit, in load order.', 'void RegisterServiceUnits()', '{']
            out += [f'    {n}::Register{n}();' for n in names]
            out += ['}', '', 'void FinalizeServiceUnits()', '{']
            out += [f'    {n}::Finalize{n}();' for n in reversed(names)]
            out += ['}', '']
            os.makedirs(a.out, exist_ok=True)
            write_if_changed(os.path.join(a.out, 'ServiceUnits.cpp'), '\n'.join(out))
            return 0
        for path in a.descriptions:
            if a.deps:
                print('\n'.join(included_files(path)))
                continue
            unit = parse(path)
            if a.list:
                print('\n'.join(outputs(unit)))
                continue
            os.makedirs(a.out, exist_ok=True)
            write_if_changed(os.path.join(a.out, f'{unit.name}.h'), header(unit))
            write_if_changed(os.path.join(a.out, f'{unit.name}_reg.cpp'), registration_source(unit))
            for k, text in enumerate(types_sources(unit)):
                write_if_changed(os.path.join(a.out, f'{unit.name}_types{k}.cpp'), text)
    except DescriptionError as e:
        print(f'soapgen: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
