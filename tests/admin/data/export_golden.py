#!/usr/bin/env python3
# Builds the expected export files zone by zone, independently of the program.
import os

here = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"
FT, RT = b"\x0e", b"\x0a"


def w(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def cp(text):
    return text.encode("cp1252")


# Plain: Code 6, Nom 10, Solde 15 with *100, Creation 6 [JJMMAA]; rows sorted by Solde.
w("export-plain.txt",
  cp("0123  ") + cp("Élève Ça  ") + cp("1250".ljust(15)) + cp("050324") + CRLF
  + cp("  X1  ") + cp("  Dupont  ") + cp("123450".ljust(15)) + cp(" " * 6) + CRLF)

# Delimited with a header, ";" and the blanks removed: Code 6, Nom 20, Solde 15.
w("export-delimited.txt",
  cp("Code;Nom;Solde;") + CRLF
  + cp("0123;Élève Ça;12,5;") + CRLF
  + cp("X1;Dupont;1234,5;") + CRLF)

# Delimited with the default separator, blanks kept: Code 6, Nom 8.
w("export-delimited-default.txt",
  cp("0123  ','Élève Ça'") + CRLF
  + cp("  X1  ','  Dupont'") + CRLF)

# Fiscal: Solde 10, Nom 8, Creation 6.
w("export-fiscal.txt",
  cp("0000012.50") + FT + cp("ELEVE CA") + FT + cp("240305") + FT + RT
  + cp("0001234.50") + FT + cp("DUPONT  ") + FT + FT + RT)
