"""The contract model of a SOAP binding unit: kinds, types, interfaces, and the C++ names they take."""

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


def holds_objects(unit, array):
    """Arrays of complex types own their elements; arrays of enumerations hold ordinals."""
    el = unit.by_name.get(array.element)
    return el is not None and el.what == 'complex'


def element_xml(unit, array):
    el = array.element
    if el in unit.by_name:
        return unit.by_name[el].xml
    return {'text': 'string', 'int': 'int', 'unsignedByte': 'unsignedByte', 'any': 'anyType'}[el]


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
        return 'std::unique_ptr<platform::soap::' + OWNED[kind] + '>'
    t = unit.by_name[kind]
    if t.what == 'complex':
        return 'std::unique_ptr<platform::soap::TRemotable>'
    if t.what == 'enum':
        return 'int'
    if t.what == 'alias':
        return 'QString'
    return f'::{unit.name}::{t.binding}'


def array_storage_cast(unit, t, expr, ref=False):
    """The array's storage as the runtime sees it: an array of objects as its TObjectArray base."""
    if holds_objects(unit, t):
        cast = f'static_cast<platform::soap::TObjectArray*>({expr})'
        return '*' + cast if ref else cast
    return expr[1:] if ref and expr.startswith('&') else expr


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
