"""Tests of the binding generator: the description reader's errors, and the shapes of what it writes."""
import os
import sys
import tempfile
import textwrap
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from description import parse  # noqa: E402
from header import header  # noqa: E402
from model import DescriptionError  # noqa: E402
from sources import registration_source, types_sources  # noqa: E402

HEAD = '''\
unit Demo
namespace tns = "urn:demo"
namespace dc = "urn:dc/"
defaults text=optional,nillable object=optional,nillable array=optional,nillable value=optional
items registered
'''


class Described(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(textwrap.dedent(text))
        return path

    def unit(self, body, head=HEAD):
        return parse(self.write('Demo.soap', head + textwrap.dedent(body)))


class DescriptionErrors(Described):
    # (case, description after the head, what the message names)
    CASES = [
        ('unknown flag', 'complex A in tns\n  x text sometimes\n', 'unknown flag "sometimes"'),
        ('unknown kind', 'complex A in tns\n  x widget\n', 'unknown kind "widget"'),
        ('field twice', 'complex A in tns\n  x text\n  x int\n', 'field x twice'),
        ('type twice', 'complex A in tns\ncomplex A in tns\n', 'A declared twice'),
        ('no namespace', 'complex A\n  x text\n', 'A has no namespace'),
        ('unknown namespace', 'complex A in nowhere\n', 'unknown namespace "nowhere"'),
        ('unknown base', 'complex A extends B in tns\n', 'unknown base "B"'),
        ('array of unknown', 'array ArrayOfX of X in tns\n', 'array of unknown "X"'),
        ('bad operation', 'interface I in tns document\n  Op(a text\n', 'operation NAME(PARAM KIND, ...)'),
        ('unknown parameter kind', 'interface I in tns document\n  Op(a widget)\n', 'unknown kind "widget"'),
        ('unknown result', 'interface I in tns document\n  Op() : Widget\n', 'unknown result "Widget"'),
        ('out object', 'complex A in tns\ninterface I in tns\n  Op(a A out)\n', 'in/out and out parameters are simple'),
        ('unknown declaration', 'struct A\n', 'unknown declaration "struct"'),
        ('member outside', '# before any declaration\n  x text\n', 'indented line outside a declaration'),
        ('unknown rules', 'interface I in tns document params soap12\n  Op()\n', 'unknown parameter rules'),
        ('interface without namespace', 'interface I document\n  Op()\n', 'interface I has no namespace'),
    ]

    def test_errors_name_the_line(self):
        for case, body, message in self.CASES:
            with self.subTest(case):
                with self.assertRaises(DescriptionError) as caught:
                    unit = self.unit(body)
                    header(unit)  # some errors show only when the code is written
                    registration_source(unit)
                text = str(caught.exception)
                self.assertRegex(text, r'Demo\.soap:\d+: ')
                if message:
                    self.assertIn(message, text)

    def test_fields_out_of_order_when_sorted(self):
        with self.assertRaises(DescriptionError) as caught:
            self.unit('fields sorted\ncomplex A in tns\n  b text\n  B text\n')
        self.assertIn('field B of A must come before b', str(caught.exception))
        # A type marked unsorted keeps its own order.
        unit = self.unit('fields sorted\ncomplex A in tns unsorted\n  b text\n  B text\n')
        self.assertEqual([f.name for f in unit.by_name['A'].fields], ['b', 'B'])

    def test_no_unit_line(self):
        with self.assertRaises(DescriptionError) as caught:
            parse(self.write('Empty.soap', '# nothing\n'))
        self.assertIn('no unit line', str(caught.exception))

    def test_include_twice(self):
        self.write('Shared.soapinc', 'complex S in tns\n')
        with self.assertRaises(DescriptionError) as caught:
            self.unit('include Shared.soapinc\ninclude Shared.soapinc\n')
        self.assertIn('included twice', str(caught.exception))

    def test_included_types_kept_only_where_reached(self):
        self.write('Shared.soapinc', 'complex Used in tns\n  x text\ncomplex Unused in tns\n  y text\n')
        unit = self.unit('include Shared.soapinc\ninterface I in tns document\n  Op(u Used)\n')
        self.assertIn('Used', unit.by_name)
        self.assertNotIn('Unused', unit.by_name)


class GeneratedShapes(Described):
    BODY = '''\
    complex Pedido in dc:Vendas twin
      Numero int
      Valor decimal
      Cliente Pessoa
      Itens ArrayOfItem
      Extra any optional
      Codigo text required notnillable
    complex Pessoa in dc:Vendas
      Nome text
    complex Item in dc:Vendas
      Quantidade int
    array ArrayOfItem of Item
    enum Situacao in dc:Vendas
      Aberta
      EmTransito "Em Trânsito"
    interface IVendas in tns action "{tns}IVendas/%operationName%" document encoding "utf-8" params wcf
      Gravar(pedido Pedido, situacao Situacao, valor decimal, peso decimal nillable, quando dateTime nillable, conta int nillable, texto text) : Pedido
    '''

    def setUp(self):
        super().setUp()
        self.u = self.unit(self.BODY)
        self.h = header(self.u)
        self.reg = registration_source(self.u)
        self.types = ''.join(types_sources(self.u))

    def test_field_flags_from_defaults_and_words(self):
        flags = {f.name: f.flags for f in self.u.by_name['Pedido'].fields}
        self.assertEqual(flags, {'Numero': 1, 'Valor': 1, 'Cliente': 5, 'Itens': 5, 'Extra': 1, 'Codigo': 0})
        self.assertEqual(self.u.by_name['Pedido'].fields[3].item, 'Item')

    def test_twin_takes_the_xml_name_and_the_type_a_suffix(self):
        t = self.u.by_name['Pedido']
        self.assertEqual((t.binding, t.twin_binding), ('Pedido2', 'Pedido'))
        self.assertIn('class Pedido : public Pedido2 {', self.h)
        # Registered under one XML name, the complex type first.
        first = self.reg.index('&Pedido2::TypeInfo, "urn:dc/Vendas", "Pedido2", "Pedido"')
        second = self.reg.index('&Pedido::TypeInfo, "urn:dc/Vendas", "Pedido", ""')
        self.assertLess(first, second)

    def test_optional_fields_have_presence_and_required_ones_none(self):
        self.assertIn('bool Numero_Specified() const', self.h)
        self.assertNotIn('Codigo_Specified', self.h)

    def test_enumeration_values_keep_their_text(self):
        self.assertIn('enum class Situacao : int { Aberta, EmTransito };', self.h)
        self.assertIn('"Em Trânsito"', self.reg)

    def test_wcf_registrations(self):
        rows = [line.strip() for line in self.reg.splitlines() if line.strip().startswith('{&IVendas_Info, "Gravar"')]
        self.assertEqual(rows, [
            '{&IVendas_Info, "Gravar", nullptr, "[ReturnName=\\"GravarResult\\"]", 5},',
            '{&IVendas_Info, "Gravar", "pedido", "[Namespace=\\"urn:dc/Vendas\\"]", 4},',
            '{&IVendas_Info, "Gravar", "situacao", "[Namespace=\\"urn:dc/Vendas\\"]", 0},',
            '{&IVendas_Info, "Gravar", "peso", "", 4},',
            '{&IVendas_Info, "Gravar", "quando", "", 4},',
            '{&IVendas_Info, "Gravar", "conta", "", 4},',
            '{&IVendas_Info, "Gravar", "texto", "", 4},',
            '{&IVendas_Info, "Gravar", "GravarResult", "[Namespace=\\"urn:dc/Vendas\\"]", 4},',
        ])

    def test_proxy_signature(self):
        self.assertIn('std::unique_ptr<::Demo::Pedido2> Gravar(const ::Demo::Pedido2* pedido, ::Demo::Situacao situacao, '
                      'const platform::soap::TXSDecimal& valor, const platform::soap::TXSDecimal* peso, '
                      'const platform::soap::TXSDateTime* quando, std::optional<qint32> conta, const QString& texto);',
                      self.h)

    def test_values_are_passed_typed_by_their_declared_kind(self):
        call = [line for line in self.reg.splitlines() if 'Invoke' in line][0]
        for arg in ('Arg<platform::soap::TKind::Object>(a0)', 'Arg<platform::soap::TKind::Enumeration>(a1)',
                    'Arg<platform::soap::TKind::Decimal>(a2)', 'Arg<platform::soap::TKind::Decimal>(a3)',
                    'Arg<platform::soap::TKind::DateTime>(a4)',
                    'a5 ? platform::soap::Arg<platform::soap::TKind::Int>(*a5) : platform::soap::NoValue(platform::soap::TKind::Int)',
                    'Arg<platform::soap::TKind::Text>(a6)'):
            self.assertIn(arg, call)
        self.assertIn('StoredArray<platform::soap::TKind::Object>(*static_cast<platform::soap::TObjectArray*>(', self.types)
        self.assertIn('Stored<platform::soap::TKind::Decimal>(static_cast<::Demo::Pedido2*>(o)->FValor)', self.types)

    def test_objects_owned_by_unique_ptr(self):
        # Setters take ownership only as std::unique_ptr; getters lend; no member holds a raw owning pointer.
        for line in ('void SetCliente(std::unique_ptr<::Demo::Pessoa> v);',
                     'std::unique_ptr<platform::soap::TRemotable> FCliente;',
                     'inline ::Demo::Pessoa* Pedido2::Cliente() const { return static_cast<::Demo::Pessoa*>(FCliente.get()); }',
                     'void SetValor(std::unique_ptr<platform::soap::TXSDecimal> v) { FValor = std::move(v); FValor_Specified = true; }',
                     'platform::soap::TXSDecimal* Valor() const { return FValor.get(); }',
                     'std::unique_ptr<platform::soap::TXSDecimal> FValor;',
                     'void SetItens(::Demo::ArrayOfItem v)',
                     'using ArrayOfItem = platform::soap::TArray<Item>;'):
            self.assertIn(line, self.h)
        self.assertNotRegex(self.h, r'Set\w+\([^)]*\* v\)')
        self.assertNotRegex(self.h, r'(TRemotable|TXSDecimal|TXSDateTime|Pessoa)\* F\w+')
        self.assertIn('void Pedido2::SetCliente(std::unique_ptr<::Demo::Pessoa> v) { FCliente = std::move(v); FCliente_Specified = true; }',
                      self.types)
        self.assertNotIn('FreeField', self.h + self.types)

    def test_result_read_into_owned_storage(self):
        body = self.reg[self.reg.index('IVendas::Gravar('):]
        body = body[:body.index('\n}')]
        self.assertIn('return std::unique_ptr<::Demo::Pedido2>(static_cast<::Demo::Pedido2*>(InvokeObject(0, {', body)
        self.assertIn('}).release()));', body)

    def test_destructor_frees_arrays_first(self):
        body = self.types[self.types.index('Pedido2::~Pedido2()'):]
        body = body[:body.index('}')]
        self.assertLess(body.index('FItens.Clear();'), body.index('FValor.reset();'))
        self.assertLess(body.index('FValor.reset();'), body.index('FCliente.reset();'))


if __name__ == '__main__':
    unittest.main()
