#!/usr/bin/env python3
"""Makes the page: one HTML file holding its style, its script, the program
as WebAssembly and the word list, both in base64.  One file, with a
policy that forbids every request, opens the same from disk and from a
server and reaches nothing beyond itself.  The policy lets in the page's
scripts and its style by their SHA-256, as they stand in the made page,
and nothing else inline: a script changed after the page was made does not
run, and the page's first, small script says then that it is damaged.  The program runs in a worker made from the page's own script, allowed
by the policy's worker-src blob:, and waits for input by asyncify's
unwinding (web/programma.js), not blocked on a SharedArrayBuffer, which
would need cross-origin isolation that a file opened from disk does not
have.

The script is made of the parts in PARTI, ES modules that node and ESLint
read alone, joined in that order into one classic script: their import
lines give way to blank lines and their `export` words go, so that each
part keeps its lines; a line before each names it, and its whole-line
comments are blanked, leaving the page its code.  The join refuses parts
that would not work joined (see controlla).

usage: web/componi.py PROGRAM.wasm WORD_LIST VERSION OUTPUT.html
"""
import base64
import glob
import hashlib
import os
import re
import sys

QUI = os.path.dirname(os.path.abspath(__file__))

# The script's parts, each using only what the ones before it export; the
# page's entry point last.
PARTI = ["limiti.js", "testi.js", "messaggi.js", "pezzi.js", "programma.js", "esecuzione.js", "storia.js",
         "schermo.js", "annuncio.js", "comandi.js", "pagina.js", "avvio.js"]
# What the page defines before its script, in pagina.html.
DEL_HTML = {"PROGRAMMA", "ELENCO"}

IMPORTA = re.compile(r'^import \{([^}]*)\} from "\./([\w-]+\.js)";$')
ESPORTA = re.compile(r"^export (?=const |let |function |function\* |async function |class )")
ESPORTATO = re.compile(r"^export (?:const|let|function\*?|async function|class) ([\w$]+)")
DICHIARA = {"const", "let", "var", "function", "class"}
PRIMA_DI_REGEX = set("(,=:[!&|?{};+-*%<>~^") | {"", "return", "typeof", "case", "of", "in", "=>"}


def testo(nome):
    with open(os.path.join(QUI, nome), encoding="utf-8") as f:
        return f.read().rstrip("\n")


def in_base64(percorso):
    with open(percorso, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def impronte(pagina, elemento):
    """The policy's sources for the `elemento`s (script or style) of the
    page, in order: the SHA-256 of each one's text, as the browser hashes
    it."""
    testi = re.findall(r"<%s>(.*?)</%s>" % (elemento, elemento), pagina, re.S)
    assert testi, elemento
    return " ".join("'sha256-%s'" % base64.b64encode(hashlib.sha256(t.encode("utf-8")).digest()).decode("ascii")
                    for t in testi)


def salta_testo(s, i, chiusa):
    """Past a string or a regular expression opened at i - 1 by `chiusa`."""
    in_classe = False
    while i < len(s):
        c = s[i]
        if c == "\\":
            i += 2
            continue
        if chiusa == "/" and c in "[]":
            in_classe = c == "["
        elif c == chiusa and not in_classe:
            return i + 1
        elif c == "\n" and chiusa != "`":
            raise ValueError("a string or regular expression runs past its line")
        i += 1
    raise ValueError("a string or regular expression is not closed")


def simboli(s):
    """The code's tokens outside comments, strings and regular expressions:
    (token, the braces around it, the token before it).  A template's
    ${...} is code, at a brace deeper."""
    fuori, prof, prima, modelli, i = [], 0, "", [], 0
    while i < len(s):
        c = s[i]
        if c.isspace():
            i += 1
        elif s.startswith("//", i):
            i = s.find("\n", i) % (len(s) + 1) if "\n" in s[i:] else len(s)
        elif s.startswith("/*", i):
            i = s.index("*/", i) + 2
        elif c in "\"'" or (c == "/" and prima in PRIMA_DI_REGEX):
            i, prima = salta_testo(s, i + 1, c), "testo"
        elif c == "`" or (c == "}" and modelli and modelli[-1] == prof):
            if c == "}":
                modelli.pop()
                prof -= 1
            j = i + 1
            while s[j] != "`" and not s.startswith("${", j):
                j += 2 if s[j] == "\\" else 1
            if s[j] == "`":
                i = j + 1
            else:
                prof += 1
                modelli.append(prof)
                i = j + 2
            prima = "testo"
        else:
            m = re.compile(r"[A-Za-z_$][\w$]*|\d[\w.]*|=>|\.\.\.|.").match(s, i)
            t = m.group()
            if t == "}":
                prof -= 1
            fuori.append((t, prof, prima))
            if t == "{":
                prof += 1
            prima, i = t, m.end()
    return fuori


def dichiarati(simb):
    """The names a part declares at its top level."""
    nomi = []
    for k, (t, prof, prima) in enumerate(simb):
        if prof == 0 and t in DICHIARA and prima not in (".",) and k + 1 < len(simb):
            seguente = simb[k + 2] if simb[k + 1][0] == "*" else simb[k + 1]
            if re.match(r"[A-Za-z_$]", seguente[0]):
                nomi.append(seguente[0])
    return nomi


def controlla(parti):
    """What the join relies on, for `parti` {name: text}, every script in
    web/, in PARTI's order:
    every part listed exists and every script beside them is listed; a part
    uses another's names only by importing them from a part before it, of
    names that part exports; no top-level name is declared twice; nothing
    touches `document` at the top level, since the worker runs the same
    script without one.  The problems found."""
    problemi = ["%s is listed in PARTI but missing" % n for n in PARTI if n not in parti]
    problemi += ["%s is not listed in PARTI" % n for n in sorted(set(parti) - set(PARTI))]
    esportati, di_chi = {}, {}
    for n in PARTI:
        righe = parti.get(n, "").split("\n")
        importati = {}
        for r in righe:
            m = IMPORTA.match(r)
            if r.startswith("import") and not m:
                problemi.append("%s: an import the join cannot read: %s" % (n, r))
            if not m:
                continue
            origine = m.group(2)
            for nome in (x.strip() for x in m.group(1).split(",")):
                importati[nome] = origine
                if origine not in esportati:
                    problemi.append("%s imports %s from %s, which is not a part before it" % (n, nome, origine))
                elif nome not in esportati[origine]:
                    problemi.append("%s imports %s from %s, which does not export it" % (n, nome, origine))
        codice = "\n".join("" if IMPORTA.match(r) else ESPORTA.sub("", r) for r in righe)
        try:
            simb = simboli(codice)
        except (ValueError, IndexError) as e:
            problemi.append("%s: %s" % (n, e))
            continue
        propri = dichiarati(simb)
        for nome in propri:
            if nome in di_chi or nome in DEL_HTML:
                problemi.append("%s declares %s, which %s declares too" % (n, nome, di_chi.get(nome, "the page")))
            di_chi[nome] = n
        esportati[n] = {m.group(1) for m in map(ESPORTATO.match, righe) if m}
        for t, prof, prima in simb:
            if prima == "." or t in propri:
                continue
            if t in di_chi and di_chi[t] != n and t not in importati:
                problemi.append("%s uses %s of %s without importing it" % (n, t, di_chi[t]))
            if t == "document" and prof == 0 and prima != "typeof":
                problemi.append("%s touches document at its top level" % n)
    return sorted(set(problemi), key=problemi.index)


def unito(parti):
    """The one script: each part after a line that names it, its import
    lines and whole-line comments blank, its `export` words gone."""
    pezzi = []
    for n in PARTI:
        righe = ["" if IMPORTA.match(r) or r.lstrip().startswith("//") else ESPORTA.sub("", r)
                 for r in parti[n].split("\n")]
        pezzi.append("// web/%s\n%s" % (n, "\n".join(righe)))
    return "\n".join(pezzi)


def script():
    parti = {os.path.basename(p): testo(p) for p in glob.glob(os.path.join(QUI, "*.js"))}
    problemi = controlla(parti)
    if problemi:
        sys.exit("web/componi.py: the script's parts cannot be joined:\n  " + "\n  ".join(problemi))
    return unito(parti)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    programma, elenco, versione, uscita = sys.argv[1:]
    pagina = testo("pagina.html")
    for segnaposto, valore in (("@STILE@", testo("pagina.css")), ("@SCRIPT@", script()),
                               ("@PROGRAMMA@", in_base64(programma)), ("@ELENCO@", in_base64(elenco)),
                               ("@VERSIONE@", versione)):
        assert pagina.count(segnaposto) == 1, segnaposto
        pagina = pagina.replace(segnaposto, valore)
    for segnaposto, elemento in (("@IMPRONTA_SCRIPT@", "script"), ("@IMPRONTA_STILE@", "style")):
        assert pagina.count(segnaposto) == 1, segnaposto
        pagina = pagina.replace(segnaposto, impronte(pagina, elemento))
    with open(uscita, "w", encoding="utf-8", newline="\n") as f:
        f.write(pagina)


if __name__ == "__main__":
    main()
