#!/usr/bin/env python3
"""Writes the expected bank files of BankFileGoldenTest, built zone by zone from the layouts
independently of the C++ writers. Run from this folder: python3 golden.py"""
import datetime as dt
import unicodedata

# What a text zone takes: capitals without accents, digits, the blank and these signs.
SIGNS = ".,-/'()+&:?*"
TWO = {"Œ": "OE", "œ": "OE", "Æ": "AE", "æ": "AE", "ß": "SS", "ẞ": "SS"}
OWN = {"Ø": "O", "ø": "O", "Ð": "D", "ð": "D", "Đ": "D", "đ": "D", "Ł": "L", "ł": "L", "ı": "I",
       "\u2018": "'", "\u2019": "'", "\u02bc": "'", "\u2010": "-", "\u2011": "-", "\u2013": "-", "\u2014": "-"}


def single(v):
    out = []
    for c in v:
        o = ord(c)
        out.append(" " if o < 0x20 or 0x7F <= o < 0xA0 else c)
    return "".join(out)


def bank_char(c):
    if c in TWO:
        return TWO[c]
    if c in OWN:
        return OWN[c]
    d = unicodedata.normalize("NFKD", c)
    base = d[0] if all(unicodedata.category(m).startswith("M") for m in d[1:]) else c
    if "a" <= base <= "z":
        base = base.upper()
    return base if ("A" <= base <= "Z" or "0" <= base <= "9" or base in SIGNS) else " "


def text(v, n):
    v = "".join(bank_char(c) for c in single(v)).strip(" ")
    return v[:n].ljust(n)


def num(v, n):
    v = single(v).strip()
    return v[-n:] if len(v) >= n else v.rjust(n, "0")


def numleft(v, n):
    v = single(v).strip()
    assert len(v) <= n
    return v.ljust(n, "0")


def cents(a, n):
    # a in ten-thousandths
    return str((a + 50) // 100).rjust(n, "0")


def ddmmyy(d):
    return "      " if d is None else d.strftime("%d%m%y")


class Rec:
    def __init__(self, n):
        self.c = [" "] * n

    def put(self, pos, ln, v):
        v = v[:ln]
        self.c[pos - 1:pos - 1 + len(v)] = list(v)

    def s(self):
        return "".join(self.c)


def enc1252(s):
    return bytes(ord(" ") if not can(c, "cp1252") else c.encode("cp1252")[0] for c in s)


def can(c, cp):
    try:
        c.encode(cp)
        return True
    except UnicodeEncodeError:
        return False


def encoem(s):
    up = "".join(c.upper() if len(c.upper()) == 1 else c for c in s)
    return bytes(ord(" ") if not can(c, "cp850") else c.encode("cp850")[0] for c in up)


def acc(a):
    return {"N": "0", "O": "1", "B": "2"}.get(a, " ")


R = dt.date(2026, 3, 13)
TODAY = dt.date(2026, 3, 12)
P = dict(issuer="123456", company="Bâtiments Martin & Fils SARL", domi="BNP Paris Opéra",
         bank="30004", branch="123", account="12345678", currency="E", reference="123",
         bf="AB121234567")
SETTLE = dt.date(2026, 3, 19)
L1 = dict(ref="4711", nom="ÉTS DURAND", domi="Crédit Agricole Lyon", acp="O",
          rib="30002004500000123456789", amt=12345600, de=dt.date(2026, 4, 30),
          dr=dt.date(2026, 3, 1), doc="FA1234")
L2 = dict(ref="", nom="Société Générale des Travaux Publics du Rhône", domi="", acp="N",
          rib="1234", amt=5000, de=dt.date(2026, 3, 1), dr=dt.date(2026, 2, 15), doc="")
L3 = dict(ref="ABCDEFGHIJKLM", nom="Müller\nGmbH ß€", domi="Caisse d'Épargne", acp="B",
          rib="1005100777000001111111199", amt=999999900, de=R, dr=None, doc="X")
ONE = [L1]
MANY = [L1, L2, L3]


def cfonb_bills(lines, kind="E", p=None):
    p = p or P
    out = []
    seq = [0]

    def start(r, code):
        seq[0] += 1
        r.put(1, 2, code); r.put(3, 2, "60"); r.put(5, 8, str(seq[0]).rjust(8, "0"))

    r = Rec(160); start(r, "03")
    r.put(13, 6, text(p["issuer"], 6)); r.put(25, 6, ddmmyy(R))
    r.put(31, 24, text(p["company"], 24)); r.put(55, 24, text(p["domi"], 24))
    r.put(79, 1, str("EVFCD".index(kind) + 1)); r.put(81, 1, p["currency"])
    r.put(82, 5, num(p["bank"], 5)); r.put(87, 5, num(p["branch"], 5))
    r.put(92, 11, numleft(p["account"], 11))
    out.append(enc1252(r.s()))
    tot = 0
    for l in lines:
        r = Rec(160); start(r, "06")
        r.put(21, 10, num(l["ref"], 10)); r.put(31, 24, text(l["nom"], 24))
        r.put(55, 24, text(l["domi"], 24)); r.put(79, 1, acc(l["acp"]))
        rib = l["rib"]
        r.put(82, 5, num(rib[0:5], 5)); r.put(87, 5, num(rib[5:10], 5))
        r.put(92, 11, numleft(rib[10:21], 11)); r.put(103, 12, cents(l["amt"], 12))
        r.put(119, 6, ddmmyy(l["de"] if l["de"] >= R else R)); r.put(125, 6, ddmmyy(l["dr"]))
        r.put(151, 10, num(l["doc"], 10))
        tot += (l["amt"] + 50) // 100 * 100  # the total adds the cents written
        out.append(enc1252(r.s()))
    r = Rec(160); start(r, "08"); r.put(103, 12, cents(tot, 12))
    out.append(enc1252(r.s()))
    return b"".join(out)


def label(mode):
    return ("Prélèvement remis le " if mode == "P" else "Virement remis le ") + R.strftime("%d/%m/%Y")


def cfonb_transfers(lines, mode, comp="M", due=None, range_end=None):
    if mode == "P":
        op = "08"; d = max(R, range_end) if range_end else R
    elif comp == "M" or due is None:
        op = "02"; d = TODAY
    else:
        op = "28"; d = due
    date5 = d.strftime("%d%m") + str(d.year % 10)
    out = []
    r = Rec(160)
    r.put(1, 2, "03"); r.put(3, 2, op); r.put(13, 6, text(P["issuer"], 6)); r.put(26, 5, date5)
    r.put(31, 17, text(P["company"], 24)); r.put(48, 7, numleft(P["reference"], 9))
    r.put(81, 1, P["currency"]); r.put(87, 5, num(P["branch"], 5))
    r.put(92, 11, numleft(P["account"], 11)); r.put(150, 5, num(P["bank"], 5))
    out.append(encoem(r.s()))
    tot = 0
    for l in lines:
        rib = l["rib"]
        r = Rec(160)
        r.put(1, 2, "06"); r.put(3, 2, op); r.put(13, 6, text(P["issuer"], 6))
        r.put(19, 12, num(l["ref"], 12)); r.put(31, 24, text(l["nom"], 24))
        r.put(55, 24, text(l["domi"], 24)); r.put(87, 5, num(rib[5:10], 5))
        r.put(92, 11, num(rib[10:21], 11)); r.put(103, 16, cents(l["amt"], 16))
        r.put(119, 31, text(label(mode), 31)); r.put(150, 5, num(rib[0:5], 5))
        tot += l["amt"]
        out.append(encoem(r.s()))
    r = Rec(160)
    r.put(1, 2, "08"); r.put(3, 2, op); r.put(13, 6, text(P["issuer"], 6)); r.put(103, 16, cents(tot, 16))
    out.append(encoem(r.s()))
    return b"".join(out)


def bdf(lines, mode):
    bills = mode == "L"
    op = "60" if bills else ("80" if mode == "P" else "20")
    seq = [0]

    def common(code):
        seq[0] += 1
        r = Rec(240)
        r.put(1, 2, code); r.put(3, 6, str(seq[0]).rjust(6, "0")); r.put(22, 5, "30001")
        r.put(27, 5, num(P["branch"], 5)); r.put(32, 4, P["bf"][:4]); r.put(36, 7, num(P["bf"][-7:], 7))
        r.put(43, 24, text(P["company"], 24))
        return r

    out = []
    r = common("01"); r.put(11, 6, ddmmyy(R)); r.put(17, 1, P["currency"])
    out.append(encoem(r.s()))
    tot = 0
    for l in lines:
        rib = l["rib"]
        r = common("04"); r.put(9, 2, op); r.put(11, 6, ddmmyy(SETTLE)); r.put(17, 1, P["currency"])
        r.put(78, 5, num(rib[0:5], 5)); r.put(83, 5, num(rib[5:10], 5)); r.put(88, 11, num(rib[10:21], 11))
        r.put(99, 24, text(l["nom"], 24))
        if bills:
            r.put(67, 6, ddmmyy(l["de"])); r.put(131, 24, text(l["domi"], 24)); r.put(155, 6, ddmmyy(l["de"]))
            r.put(161, 1, "3"); r.put(162, 1, acc(l["acp"])); r.put(173, 10, num(l["ref"], 10))
            r.put(183, 6, ddmmyy(l["dr"]))
        else:
            r.put(67, 6, text(P["issuer"], 6)); r.put(129, 24, text(l["domi"], 24))
            r.put(153, 32, text(label(mode), 32))
        r.put(229, 12, cents(l["amt"], 12))
        tot += (l["amt"] + 50) // 100 * 100
        out.append(encoem(r.s()))
    r = common("09"); r.put(9, 2, op); r.put(11, 6, ddmmyy(SETTLE)); r.put(229, 12, cents(tot, 12))
    out.append(encoem(r.s()))
    return b"".join(out)


# A remittance run of RemittanceRunTest: three bills of 1,005 (conversions give such amounts) and
# a bill of 0, which is left out; each detail carries 1,01 and the total their sum, 3,03.
RUN = dict(issuer="123456", company="Martin", domi="", bank="30004", branch="00123",
           account="12345678901", currency="E")


def run_line(n):
    return dict(ref="R%d" % n, nom="Client %d" % n, domi="Domi %d" % n, acp="O",
                rib="30002004500000123456789", amt=10050, de=R, dr=None, doc="")


FILES = {
    "lcr-rounded.bnq": cfonb_bills([run_line(1), run_line(2), run_line(4)], "E", RUN),
    "lcr-one.bnq": cfonb_bills(ONE),
    "lcr-many.bnq": cfonb_bills(MANY, "D"),
    "virement-one.bnq": cfonb_transfers(ONE, "V"),
    "virement-due.bnq": cfonb_transfers(MANY, "V", "E", dt.date(2026, 3, 20)),
    "prelevement-many.bnq": cfonb_transfers(MANY, "P", range_end=dt.date(2026, 3, 31)),
    "lcr-one.bdf": bdf(ONE, "L"),
    "lcr-many.bdf": bdf(MANY, "L"),
    "virement-many.bdf": bdf(MANY, "V"),
    "prelevement-one.bdf": bdf(ONE, "P"),
}
for name, data in FILES.items():
    with open(name, "wb") as f:
        f.write(data)
