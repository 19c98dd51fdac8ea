#!/usr/bin/env python3
"""The written service descriptions as a third-party SOAP stack (zeep) reads them.

  zeep_interop.py build JOBS.json OUT     every operation of every WSDL gets a request built by zeep
                                          (OUT/operations.json counts them); each case of JOBS gets
                                          zeep's request (OUT/<case>.zeep.xml) and answer (OUT/<case>.answer.xml)
  zeep_interop.py compare OUT CASE        OUT/<case>.zeep.xml against OUT/<case>.ours.xml, as canonical XML

Values in JOBS: JSON, with {"$bytes": BASE64} for bytes and {"$nil": true} for an explicit nil.
Nothing is fetched from a network: the SOAP encoding schema comes from the file JOBS names.
"""
import base64
import json
import os
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True

ENCODING_NS = 'http://schemas.xmlsoap.org/soap/encoding/'
XSI_TYPE = '{http://www.w3.org/2001/XMLSchema-instance}type'


def client_for(wsdl, encoding_schema, cache={}):
    import zeep
    from zeep.transports import Transport

    class LocalTransport(Transport):
        def load(self, url):
            if url.rstrip('/') == ENCODING_NS.rstrip('/'):
                with open(encoding_schema, 'rb') as f:
                    return f.read()
            if url.startswith(('http:', 'https:')):
                raise IOError(f'no network in the tests: {url}')
            return super().load(url)

    if wsdl not in cache:
        cache[wsdl] = zeep.Client(wsdl, transport=LocalTransport(), settings=zeep.Settings(strict=True))
    return cache[wsdl]


def values(v):
    from zeep import xsd
    if isinstance(v, dict):
        if '$bytes' in v:
            return base64.b64decode(v['$bytes'])
        if '$nil' in v:
            return xsd.Nil
        return {k: values(x) for k, x in v.items()}
    if isinstance(v, list):
        return [values(x) for x in v]
    return v


def sample(xsd_type, depth=0):
    """A value for every required element of a type, so that any operation can be built."""
    from zeep.xsd.types import builtins as b
    from zeep.xsd.types.complex import ComplexType
    if isinstance(xsd_type, ComplexType):
        out = {}
        if depth > 6:
            return out
        for name, element in xsd_type.elements:
            if getattr(element, 'min_occurs', 0) >= 1 and not getattr(element, 'nillable', False):
                out[name] = sample(element.type, depth + 1)
        return out
    for cls, value in ((b.Boolean, True), (b.Decimal, '1.5'), (b.Double, 1.5), (b.Float, 1.5),
                       (b.DateTime, '2026-11-30T08:00:00-03:00'), (b.Base64Binary, b'x'),
                       (b.Integer, 1), (b.Int, 1), (b.Long, 1), (b.Short, 1), (b.UnsignedByte, 1)):
        if isinstance(xsd_type, cls):
            return value
    return 'x'


def body_type(operation):
    body = operation.input.body
    return body.type if body is not None else None


def build(jobs_path, out):
    with open(jobs_path, encoding='utf-8') as f:
        jobs = json.load(f)
    from lxml import etree
    counts = {}
    for wsdl in jobs['wsdls']:
        client = client_for(wsdl, jobs['encodingSchema'])
        for service in client.wsdl.services.values():
            for port in service.ports.values():
                proxy = client.bind(service.name, port.name)
                for name, operation in port.binding._operations.items():
                    btype = body_type(operation)
                    kwargs = sample(btype) if btype is not None else {}
                    client.create_message(proxy, name, **kwargs)
                    counts[port.binding.port_type.name.localname] = counts.get(
                        port.binding.port_type.name.localname, 0) + 1
    with open(os.path.join(out, 'operations.json'), 'w', encoding='utf-8') as f:
        json.dump(counts, f)
    failed = 0
    for case in jobs['cases']:
        step = 'request'
        try:
            client = client_for(case['wsdl'], jobs['encodingSchema'])
            proxy = client.bind(case['service'], case['port'])
            request = client.create_message(proxy, case['operation'], **values(case['request']))
            with open(os.path.join(out, case['name'] + '.zeep.xml'), 'wb') as f:
                f.write(etree.tostring(request, xml_declaration=True, encoding='utf-8'))
            step = 'answer'
            operation = proxy._binding.get(case['operation'])
            answer = operation.output.serialize(**values(case['answer']))
            with open(os.path.join(out, case['name'] + '.answer.xml'), 'wb') as f:
                f.write(etree.tostring(answer.content, xml_declaration=True, encoding=case.get('encoding', 'utf-8')))
        except Exception as e:  # every case is tried; all failures are told
            failed += 1
            print(f'{case["name"]}: zeep could not build the {step}: {type(e).__name__}: {e}')
    return 1 if failed else 0


def canonical(path, encoded):
    """The Body's content in canonical form (C14N 2.0), prefixes renamed and layout dropped. An RPC/encoded
    message may or may not type its values (xsi:type, arrayType) and say its encoding style: those are left out."""
    tree = ET.parse(path)
    body = tree.getroot().find('{http://schemas.xmlsoap.org/soap/envelope/}Body')
    if body is None:
        raise SystemExit(f'{path}: no Body')
    for e in body.iter():
        for attr in list(e.attrib):
            if attr == '{http://schemas.xmlsoap.org/soap/envelope/}encodingStyle' or \
                    (encoded and (attr == XSI_TYPE or attr.startswith('{' + ENCODING_NS))):
                del e.attrib[attr]
        if e.text is not None and not e.text.strip() and len(e):
            e.text = None
        if e.tail is not None and not e.tail.strip():
            e.tail = None
    text = ET.tostring(body, encoding='unicode')
    return ET.canonicalize(text, rewrite_prefixes=True, qname_aware_attrs=[XSI_TYPE], strip_text=False)


def compare(out, case, encoded):
    theirs = canonical(os.path.join(out, case + '.zeep.xml'), encoded)
    ours = canonical(os.path.join(out, case + '.ours.xml'), encoded)
    if theirs == ours:
        return 0
    print(f'{case}: the requests differ\n--- zeep\n{theirs}\n--- ours\n{ours}')
    return 1


def main(argv):
    if len(argv) == 4 and argv[1] == 'build':
        return build(argv[2], argv[3])
    if len(argv) in (4, 5) and argv[1] == 'compare':
        return compare(argv[2], argv[3], len(argv) == 5 and argv[4] == 'encoded')
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
