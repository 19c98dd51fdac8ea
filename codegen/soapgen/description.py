"""Reads a unit's description (src/services/<Unit>/<Unit>.soap) into the model, with every error
named by file and line."""
import os
import re
import shlex

from model import (FLAG_WORDS, OWNED, PRIMITIVE_ARRAY, SIMPLE, DescriptionError, Field, Interface, Op, Param, Type,
                   Unit, element_xml, kind_group)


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
                if p.direction != 'In' and (kind_group(unit, p.kind) in ('object', 'array') or p.kind in OWNED):
                    raise DescriptionError(f'{op.line}: {p.name}: in/out and out parameters are simple values only')
            if op.result and kind_group(unit, op.result.split('.')[0]) is None:
                raise DescriptionError(f'{op.line}: unknown result "{op.result}"')
            if i.rules == 'wcf':
                apply_wcf_rules(unit, op)
            elif i.rules is not None:
                raise DescriptionError(f'{i.line}: unknown parameter rules "{i.rules}"')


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
