"""The proxy of each interface: one typed method per operation."""
from model import (OWNED, SIMPLE, DescriptionError, array_storage_cast, ident, split_result, type_ref, value_type)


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


def stored_arg(unit, kind, expr, element=False, result=False):
    """The typed argument of a value, or the typed storage of the result: Arg<Kind> or ArrayArg<ElementKind>,
    Result<Kind> or ArrayResult<ElementKind>, which only compile when the value is held as its declared kind."""
    t = unit.by_name.get(kind)
    if t is not None and t.what == 'array':
        el = t.element
        ek = type_ref(unit, el)[0] if el in unit.by_name else SIMPLE[el][0]
        fn = 'ArrayResult' if result else 'ArrayArg'
        return f'platform::soap::{fn}<platform::soap::TKind::{ek}>({array_storage_cast(unit, t, "&" + expr, ref=True)})'
    k = type_ref(unit, kind, element)[0]
    return f'platform::soap::{"Result" if result else "Arg"}<platform::soap::TKind::{k}>({expr})'


def proxy_body(unit, intf, index, op):
    lines = [proxy_signature(unit, op, intf.name), '{']
    args = []
    for n, p in enumerate(op.params):
        t = unit.by_name.get(p.kind)
        name = ident(p.name)
        kind = type_ref(unit, p.kind)[0]
        if p.direction != 'In':
            args.append(stored_arg(unit, p.kind, name))
        elif optional_value(p):
            lines.append(f'    auto a{n} = {name};')
            args.append(f'a{n} ? {stored_arg(unit, p.kind, f"*a{n}")} : platform::soap::NoValue(platform::soap::TKind::{kind})')
        elif p.kind in OWNED:  # lent for the call
            address = name if p.nillable else f'&{name}'
            lines.append(f'    const platform::soap::{OWNED[p.kind]}* a{n} = {address};')
            args.append(stored_arg(unit, p.kind, f'a{n}'))
        elif t is not None and t.what == 'complex':
            lines.append(f'    const platform::soap::TRemotable* a{n} = {name};')
            args.append(stored_arg(unit, p.kind, f'a{n}'))
        elif t is not None and t.what == 'array':
            lines.append(f'    auto& a{n} = const_cast<::{unit.name}::{t.binding}&>({name});')
            args.append(stored_arg(unit, p.kind, f'a{n}'))
        elif t is not None and t.what == 'enum':
            lines.append(f'    int a{n} = static_cast<int>({name});')
            args.append(stored_arg(unit, p.kind, f'a{n}'))
        else:
            lines.append(f'    auto a{n} = {name};')
            args.append(stored_arg(unit, p.kind, f'a{n}'))
    argv = '{' + ', '.join(args) + '}'
    result, element = split_result(op.result)
    if not result:
        lines.append(f'    Invoke({index}, {argv}, {{}});')
    else:
        t = unit.by_name.get(result)
        if result in OWNED:
            lines.append(f'    std::unique_ptr<platform::soap::{OWNED[result]}> r;')
            lines.append(f'    Invoke({index}, {argv}, {stored_arg(unit, result, "r", result=True)});')
            lines.append('    return r;')
        elif t is not None and t.what == 'complex':
            # The runtime made the declared class or one derived from it.
            cls = t.twin_binding if element else t.binding
            lines.append(f'    return std::unique_ptr<::{unit.name}::{cls}>(static_cast<::{unit.name}::{cls}*>(InvokeObject({index}, {argv}).release()));')
        elif t is not None and t.what == 'enum':
            lines.append('    int r = 0;')
            lines.append(f'    Invoke({index}, {argv}, {stored_arg(unit, result, "r", result=True)});')
            lines.append(f'    return static_cast<::{unit.name}::{t.binding}>(r);')
        else:
            lines.append(f'    {result_type(unit, op.result)} r{{}};')
            lines.append(f'    Invoke({index}, {argv}, {stored_arg(unit, result, "r", result=True)});')
            lines.append('    return r;')
    lines.append('}')
    return lines


def proxy_declarations(unit):
    out = []
    for i in unit.interfaces:
        out.append(f'extern const platform::soap::TInterfaceInfo {i.name}_Info;')
        out.append(f'class {i.name} : public platform::soap::TSoapProxy {{')
        out.append('public:')
        out.append(f'    explicit {i.name}(const QString& url = QString()) : TSoapProxy(&{i.name}_Info, url) {{}}')
        for op in i.ops:
            out.append(f'    {proxy_signature(unit, op)};')
        out.append('};')
        out.append('')
    return out
