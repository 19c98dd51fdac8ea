#!/usr/bin/python3
"""The sales freight report drawn with ReportLab from the rows `ven124-report --csv` writes: the peer
our report engine is measured against. Same paper, bands, heights, columns, formats, group breaks,
keep-together, sums, page header and footer, and the Liberation fonts embedded as subsets.

  peer_report.py --csv rows.csv --pdf out.pdf [--from 01/11/2026 --to 30/11/2026 --user TALVO]
                 [--decimal , --thousands .] [--repeat N]

Prints one line: rows, pages, the best drawing time of --repeat runs (processor and wall; reading the
CSV and starting Python are not counted) and the file's size.
"""
import argparse
import csv
import datetime
import os
import time

from reportlab.lib.pagesizes import A4, landscape
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/liberation"
FONTS = {
    (False, False): ("LiberationSans", "LiberationSans-Regular.ttf"),
    (True, False): ("LiberationSans-Bold", "LiberationSans-Bold.ttf"),
    (False, True): ("LiberationSans-Italic", "LiberationSans-Italic.ttf"),
}
EPS = 0.005  # mm: rounding slack when deciding whether a band fits

PAGE_W, PAGE_H = 297.0, 210.0
MARGIN = 6.35
WIDTH = PAGE_W - 2 * MARGIN


def line_height(pt):
    return pt * 25.4 / 72.0 * 1.25


class Fmt:
    """Display formats of the report: "#,0.00;-#,0.00" and the like, dates, plain numbers."""

    def __init__(self, decimal, thousands):
        self.decimal, self.thousands = decimal, thousands

    def number(self, value, decimals, negative_parens=False):
        text = "{:,.{}f}".format(abs(value), decimals)
        text = text.replace(",", "\x00").replace(".", self.decimal).replace("\x00", self.thousands)
        if value < 0 and float(text.replace(self.thousands, "").replace(self.decimal, ".")) != 0:
            return "(" + text + ")" if negative_parens else "-" + text
        return text

    def plain(self, raw):
        # FloatToStr: the shortest text, the decimal separator of the settings.
        if raw == "":
            return ""
        try:
            v = float(raw)
        except ValueError:
            return raw
        if v == int(v) and abs(v) < 1e15:
            return str(int(v))
        return repr(v).replace(".", self.decimal)

    @staticmethod
    def date(raw):
        return datetime.datetime.fromisoformat(raw).strftime("%d/%m/%Y") if raw else ""


class Text:
    """A text component: frame in mm inside its band, font, alignment."""

    def __init__(self, left, top, width, size, bold=False, italic=False, align="L", caption=""):
        self.left, self.top, self.width, self.size, self.align, self.caption = left, top, width, size, align, caption
        self.font = FONTS[(bold, italic)][0]
        self.height = line_height(size)
        self.ascent = pdfmetrics.getAscent(self.font, size) / mm
        self.max_advance = max(pdfmetrics.stringWidth(chr(c), self.font, size) for c in range(32, 256)) / mm

    def draw(self, c, y, text):
        if not text:
            return
        w = self.width
        tw = 0.0 if self.align == "L" and len(text) * self.max_advance <= w else pdfmetrics.stringWidth(text, self.font, self.size) / mm
        x = self.left + MARGIN
        if self.align == "R":
            x += w - tw
        top = y + self.top
        c.setFont(self.font, self.size)
        if tw <= w + EPS:
            c.drawString(x * mm, (PAGE_H - top - self.ascent) * mm, text)
            return
        c.saveState()
        p = c.beginPath()
        p.rect((self.left + MARGIN) * mm, (PAGE_H - top - max(self.height, self.size * 1.15 * 25.4 / 72)) * mm, w * mm,
               max(self.height, self.size * 1.15 * 25.4 / 72) * mm)
        c.clipPath(p, stroke=0, fill=0)
        c.drawString(x * mm, (PAGE_H - top - self.ascent) * mm, text)
        c.restoreState()


def hline(c, y, top, weight=0.75):
    c.setLineWidth(weight)
    c.setLineCap(0)
    yy = (PAGE_H - (y + top)) * mm - weight / 2
    c.line(MARGIN * mm, yy, (MARGIN + WIDTH) * mm, yy)


# (field, heading, left, width, format, align, room) as the layout has them.
COLUMNS = [
    ("DATA_EMISSAO", "Data Fat.", 0.529, 13.758, "date", "L", 0),
    ("PLACA_VEICULO", "Placa Veículo", 15.346, 13.229, "", "L", 0),
    ("NOTA_SAIDA", "Nota Fiscal", 30.427, 13.229, "num", "L", 0),
    ("NUMERO_PEDIDO", "Pedido", 44.979, 13.229, "num", "L", 0),
    ("CLIENTE", "Cliente", 59.531, 65.418, "", "L", 0),
    ("CIDADE_CLIENTE", "Cidade", 126.093, 40.874, "", "L", 0),
    ("VALOR_FRETE", "Frete (Kg)", 168.895, 10.583, 4, "R", 167.2),
    ("PESO_BRUTO", "Peso Bruto", 182.427, 13.229, 3, "R", 179.9),
    ("DESPESA_ADICIONAL", "Despesas", 198.913, 11.113, 2, "R", 196.2),
    ("VALOR_FRETE", "Total Frete", 213.458, 23.019, 2, "R", 0),
    ("CTE_NUMERO_DOCUMENTO", "Documento", 240.301, 15.840, "num", "L", 0),
    ("CTE_SERIE", "Série", 257.923, 6.402, "", "L", 0),
    ("CTE_DATA_EMISSAO", "Emissão", 266.237, 15.598, "date", "L", 0),  # the short date format
]


class Report:
    def __init__(self, args, fmt):
        self.args, self.fmt = args, fmt
        self.printed = datetime.datetime.now()
        filtro = dict(size=8, italic=True)
        self.header = [
            (Text(180.0, 10.848, 284.428 - 180.0, 12, bold=True, align="R"), "Relatório de Frete de Vendas"),
        ]
        values = ["<Todas>", "<Todas>", args.date_from, args.date_to, "<Todas>"]
        for top, caption, value in zip((19.050, 23.019, 26.988, 31.485, 35.983),
                                       ("Empresa:", "Transportadora:", "Data Faturamento Inicial:",
                                        "Data Faturamento Final:", "Placa Veículo:"), values):
            self.header.append((Text(0, top, 33.6, align="R", **filtro), caption))
            self.header.append((Text(34.746, top, 150, **filtro), value))
        self.code = Text(268.817, 36.288 + 1.1, 15.875 - 0.8, 10, bold=True, align="R")
        self.g1 = [(Text(1.588, 1.6, 15, 8, bold=True), "Empresa:")]
        self.g1_company = Text(17.198, 1.6, 150, 8, bold=True)
        self.cte = Text(240.0, 2.978, 259.299 - 240.0, 7, align="R")
        for i, (field, heading, left, width, f, align, room) in enumerate(COLUMNS):
            frame_left = room if room else left
            frame_width = left + width - frame_left
            if align == "L":
                nxt = (COLUMNS[i + 1][6] or COLUMNS[i + 1][2]) if i + 1 < len(COLUMNS) else WIDTH
                frame_width = max(frame_width, nxt - left - 0.3)
            self.g1.append((Text(frame_left, 7.1, frame_width, 6.5, align=align), heading))
        self.g2 = [
            (Text(0.794, 2.2, 24, 8, bold=True), "Transportadora:"),
            (Text(14.817, 7.031, 10.5, 8, bold=True), "Banco:"),
            (Text(46.038, 7.031, 13, 8, bold=True), "Agência:"),
            (Text(82.588, 7.031, 22.5, 8, bold=True), "Conta Corrente:"),
        ]
        self.g2_fields = [
            (Text(25.665, 2.2, 150, 8), "TRANSPORTADORA"),
            (Text(25.665, 7.031, 20, 8), "CODIGO_BANCO_TRANSPORTADORA"),
            (Text(59.267, 7.031, 23, 8), "AGENCIA_TRANSPORTADORA"),
            (Text(105.342, 7.031, 40, 8), "CONTA_CORRENTE_TRANSPORTADORA"),
        ]
        self.g2f_weight = Text(174.490, 1.3, 21.167, 7, bold=True, align="R")
        self.g2f_sum = Text(212.989, 1.3, 23.019, 7, bold=True, align="R")
        self.g4f_caption = Text(140.0, 1.8, 186.267 + 25.665 - 140.0, 7, bold=True, align="R")
        self.g4f_sum = Text(213.254, 1.8, 23.019, 7, bold=True, align="R")
        self.detail = []
        for field, heading, left, width, f, align, room in COLUMNS:
            frame_left = room if room else left
            self.detail.append((Text(frame_left, 0.6, left + width - frame_left, 7, align=align), field, f))
        self.total_label = Text(0.794, 4.6, 20, 8, bold=True)
        self.total_weight = Text(174.467, 4.8, 21.167, 7, bold=True, align="R")
        self.total_sum = Text(212.989, 4.8, 23.019, 7, bold=True, align="R")
        rodape = dict(size=8)
        self.footer = [
            (Text(0.265, 0.6, 40, **rodape), "TRAVOLEN Software"),
            (Text(87.483, 0.6, 11.5, **rodape), "Usuário:"),
            (Text(99.015, 0.6, 60, **rodape), args.user),
            (Text(228.208, 0.6, 11.5, **rodape), "Emissão"),
            (Text(240.114, 0.6, 25, **rodape), self.printed.strftime("%d/%m/%Y ") + str(self.printed.hour) +
             self.printed.strftime(":%M")),
            (Text(262.0, 0.6, 277.0 - 262.0, align="R", **rodape), "Pagina"),
        ]
        self.page_no = Text(276.0, 0.6, 283.370 - 276.0, 8, align="R")

    # ---- bands: (height, draw(c, y)) with every text worked out when the band is queued

    def cell(self, row, field, f):
        raw = row[field]
        if raw == "":
            return ""
        if f == "date":
            return Fmt.date(raw)
        if f == "num":
            return self.fmt.plain(raw)
        if isinstance(f, int):
            return self.fmt.number(float(raw), f)
        return raw

    def detail_band(self, row):
        texts = [(t, self.cell(row, field, f)) for t, field, f in self.detail]

        def draw(c, y):
            for t, s in texts:
                t.draw(c, y, s)
        return 4.233, draw

    def company_header(self, row):
        company = row["EMPRESA"]

        def draw(c, y):
            for t, s in self.g1:
                t.draw(c, y, s)
            self.g1_company.draw(c, y, company)
            # the CT-e box: a 0.5 pt border inside its frame
            w = 0.5
            c.setLineWidth(w)
            c.rect(MARGIN * mm + 239.555 * mm + w / 2, (PAGE_H - y - 2.671 - 8.267) * mm + w / 2, 45.090 * mm - w,
                   8.267 * mm - w, stroke=1, fill=0)
            self.cte.draw(c, y, "CT-e")
            hline(c, y, 6.440)
            hline(c, y, 10.674)
        return 11.642, draw

    def carrier_header(self, row):
        values = [row[f] for _, f in self.g2_fields]

        def draw(c, y):
            for t, s in self.g2:
                t.draw(c, y, s)
            for (t, _), s in zip(self.g2_fields, values):
                t.draw(c, y, s)
        return 11.906, draw

    def carrier_footer(self, row, freight):
        weight = self.fmt.number(float(row["PESO_BRUTO_TRANSPORTADORA"]), 3, True) if row["PESO_BRUTO_TRANSPORTADORA"] else ""
        total = self.fmt.number(freight, 2)

        def draw(c, y):
            hline(c, y, 0)
            self.g2f_weight.draw(c, y, weight)
            self.g2f_sum.draw(c, y, total)
        return 5.821, draw

    def shipment_footer(self, row, freight):
        caption = "Total Frete do Romaneio " + self.fmt.plain(row["SEQUENCIAL_ROMANEIO"]) + ":"
        total = self.fmt.number(freight, 2)

        def draw(c, y):
            hline(c, y, 0.5)
            self.g4f_caption.draw(c, y, caption)
            self.g4f_sum.draw(c, y, total)
        return 6.350, draw

    def summary(self, row, freight):
        weight = self.fmt.number(float(row["PESO_BRUTO_GERAL"]), 3, True) if row and row["PESO_BRUTO_GERAL"] else ""
        total = self.fmt.number(freight, 2)

        def draw(c, y):
            hline(c, y, 3.872)
            self.total_label.draw(c, y, "TOTAL")
            self.total_weight.draw(c, y, weight)
            self.total_sum.draw(c, y, total)
            hline(c, y, 8.899)
        return 9.525, draw

    def page_header(self, c, y):
        for t, s in self.header:
            t.draw(c, y, s)
        hline(c, y, 16.404)
        c.setFillColorRGB(238 / 255, 238 / 255, 238 / 255)
        c.rect((MARGIN + 268.817) * mm, (PAGE_H - y - 36.288 - 6.350) * mm, 15.875 * mm, 6.350 * mm, stroke=0, fill=1)
        c.setFillColorRGB(0, 0, 0)
        self.code.draw(c, y, "VEN0124")
        hline(c, y, 42.419)

    def page_footer(self, c, y, page):
        hline(c, y, 0)
        for t, s in self.footer:
            t.draw(c, y, s)
        self.page_no.draw(c, y, str(page))

    # ---- the rows as a stream of bands and markers, as the engine queues them

    def queue(self, rows):
        breaks = ("RAZAO_SOCIAL_EMPRESA", "SEQUENCIAL_TRANSPORTADORA", "SEQUENCIAL_ROMANEIO")
        sums = {"company": 0.0, "shipment": 0.0, "all": 0.0}
        last = None
        for row in rows:
            level = 0 if last is None else next((g for g, f in enumerate(breaks) if row[f] != last[f]), -1)
            if last is not None and level >= 0:
                for g in range(2, level - 1, -1):
                    if g == 2:
                        yield ("band",) + self.shipment_footer(last, sums["shipment"])
                        yield ("keepend",)
                    elif g == 1:
                        yield ("band",) + self.carrier_footer(last, sums["company"])
                    else:
                        yield ("band", 5.821, lambda c, y: None)
            if level >= 0:
                for g in range(level, 3):
                    if g == 0:
                        sums["company"] = 0.0
                        yield ("newpage",)
                        yield ("band",) + self.company_header(row)
                    elif g == 1:
                        yield ("band",) + self.carrier_header(row)
                    else:
                        sums["shipment"] = 0.0
                        yield ("keepstart",)
            if row["VALOR_FRETE"]:
                v = float(row["VALOR_FRETE"])
                for k in sums:
                    sums[k] += v
            yield ("band",) + self.detail_band(row)
            last = row
        if last is not None:
            yield ("band",) + self.shipment_footer(last, sums["shipment"])
            yield ("keepend",)
            yield ("band",) + self.carrier_footer(last, sums["company"])
            yield ("band", 5.821, lambda c, y: None)
        yield ("band",) + self.summary(last, sums["all"])

    def draw(self, rows, path):
        c = canvas.Canvas(path, pagesize=landscape(A4), pageCompression=1)
        c.setTitle("Report")
        c.setCreator("VEN124 peer")
        items = list(self.queue(rows))
        i, page = 0, 0
        top, footer_h = MARGIN, 4.233
        bottom = PAGE_H - MARGIN - footer_h
        while True:
            page += 1
            y = top
            self.page_header(c, y)
            y += 44.715
            capacity = bottom - y
            has_body = False
            while i < len(items):
                kind = items[i][0]
                if kind == "newpage":
                    if has_body:
                        break
                    i += 1
                    continue
                if kind == "keepstart":
                    seg, depth, k = 0.0, 0, i
                    while k < len(items):
                        if items[k][0] == "keepstart":
                            depth += 1
                        elif items[k][0] == "keepend":
                            depth -= 1
                            if depth == 0:
                                break
                        elif items[k][0] == "band":
                            seg += items[k][1]
                            if seg > capacity + EPS:
                                break
                        k += 1
                    if has_body and y + seg > bottom + EPS and seg <= capacity + EPS:
                        break
                    i += 1
                    continue
                if kind == "keepend":
                    i += 1
                    continue
                h, draw = items[i][1], items[i][2]
                if has_body and y + h > bottom + EPS:
                    break
                draw(c, y)
                y += h
                has_body = True
                i += 1
            self.page_footer(c, bottom, page)
            c.showPage()
            if i >= len(items):
                break
        c.save()
        return page


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--csv", required=True)
    ap.add_argument("--pdf", required=True)
    ap.add_argument("--from", dest="date_from", default="01/11/2026")
    ap.add_argument("--to", dest="date_to", default="30/11/2026")
    ap.add_argument("--user", default="TALVO")
    ap.add_argument("--decimal", default=",")
    ap.add_argument("--thousands", default=".")
    ap.add_argument("--repeat", type=int, default=1)
    args = ap.parse_args()
    for name, file in FONTS.values():
        pdfmetrics.registerFont(TTFont(name, os.path.join(FONT_DIR, file)))
    with open(args.csv, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    best_cpu = best_wall = None
    pages = 0
    for _ in range(max(1, args.repeat)):
        report = Report(args, Fmt(args.decimal, args.thousands))
        c0, w0 = time.process_time(), time.perf_counter()
        pages = report.draw(rows, args.pdf)
        cpu, wall = time.process_time() - c0, time.perf_counter() - w0
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
        best_wall = wall if best_wall is None else min(best_wall, wall)
    print("rows %d pages %d cpu %.4f wall %.4f bytes %d" % (len(rows), pages, best_cpu, best_wall,
                                                             os.path.getsize(args.pdf)))


if __name__ == "__main__":
    main()
