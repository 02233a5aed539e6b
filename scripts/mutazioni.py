#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""I buchi dei test, trovati da sé: ogni mutante di src/ che i test non vedono.

Per ogni riga dei sorgenti fa i mutanti di ogni operatore che vi si applica (un confronto
spostato oltre il suo limite o girato, && e ||, un ! tolto, una costante intera o di carattere di
uno in più o in meno, un termine di una maschera di bit tolto, una chiamata tolta, true e false in
un return, break e continue, un valore ridotto a unsigned char). Ciascuno da solo, in una copia
dei sorgenti tutta sua: la costruzione incrementale, poi i test di ogni costruzione che compila
quella riga, in ordine (i test del README; la build MAGAZZINO_RAMI_ALTRUI; il pilota della console
di Windows sotto wine), fino al primo che fallisce. Un mutante che non compila non conta; uno elencato in
tests/mutanti_equivalenti.txt si conta a parte.

  scripts/mutazioni.py [--lavori N] [--file PERCORSO...] [--dal COMMIT] [--ancora]
                       [--costruzioni A,B] [--gruppi] [--tutti] [--radice CARTELLA]
                       [--lavoro CARTELLA]

Stato di uscita 0 solo se nessun mutante sopravvive.
"""

import argparse
import json
import os
import queue
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

# ---------------------------------------------------------------------------------------------
# I mutanti


@dataclass
class mutante:
    file: str  # relativo alla radice
    riga: int  # 1-based, la prima riga toccata
    inizio: int  # posizione nel testo del file
    fine: int
    nuovo: str
    descrizione: str  # «vecchio» → «nuovo», con il numero dell'occorrenza se la riga ne ha più
    costruzioni: list = field(default_factory=list)


def maschera(testo):
    """Il testo con commenti, contenuti delle stringhe e direttive del preprocessore coperti da
    spazi (gli a capo restano): gli operatori si cercano solo nel codice. I caratteri tra apici
    restano, per mutarli."""
    fuori = list(testo)
    i, n = 0, len(testo)
    inizio_riga = True
    while i < n:
        c = testo[i]
        if inizio_riga and c in ' \t':
            i += 1
            continue
        if inizio_riga and c == '#':
            # Una direttiva, con le sue continuazioni: le condizioni sono delle costruzioni.
            while i < n and not (testo[i] == '\n' and testo[i - 1] != '\\'):
                if testo[i] != '\n':  # anche gli a capo delle continuazioni restano
                    fuori[i] = ' '
                i += 1
            continue
        inizio_riga = False
        if c == '\n':
            inizio_riga = True
            i += 1
        elif testo.startswith('//', i):
            while i < n and testo[i] != '\n':
                fuori[i] = ' '
                i += 1
        elif testo.startswith('/*', i):
            fine = testo.find('*/', i + 2)
            fine = n if fine < 0 else fine + 2
            for j in range(i, fine):
                if testo[j] != '\n':
                    fuori[j] = ' '
            i = fine
        elif c == '"':
            j = i + 1
            while j < n and testo[j] != '"':
                j += 2 if testo[j] == '\\' else 1
            for k in range(i + 1, min(j, n)):
                if testo[k] != '\n':
                    fuori[k] = ' '
            i = j + 1
        elif c == "'" and not (i > 0 and testo[i - 1].isalnum()):  # non il separatore 1'000
            j = i + 1
            while j < n and testo[j] != "'":
                j += 2 if testo[j] == '\\' else 1
            i = j + 1
        else:
            i += 1
    return ''.join(fuori)


def parentesi_chiusa(testo, aperta):
    """La posizione della ) che chiude la ( in `aperta`, nel testo mascherato."""
    livello = 0
    for i in range(aperta, len(testo)):
        if testo[i] in '([{':
            livello += 1
        elif testo[i] in ')]}':
            livello -= 1
            if livello == 0:
                return i
    return -1


PAROLE_CHIAVE = {
    'return', 'if', 'while', 'for', 'switch', 'case', 'delete', 'throw', 'using', 'typedef',
    'sizeof', 'static_assert', 'else', 'do', 'goto', 'new', 'alignof', 'decltype', 'noexcept',
    'catch', 'defined',
}
TIPI_INTERI = r'(?:int|unsigned|long|short|std::size_t|size_t|std::ptrdiff_t|std::int32_t|' \
              r'std::uint32_t|std::int64_t|std::uint64_t|ssize_t|DWORD|WORD|SHORT|wchar_t|' \
              r'char16_t|char32_t|std::sig_atomic_t|tcflag_t|pid_t|std::streamsize)'


def candidati(testo):
    """Ogni mutante del file, come (inizio, fine, nuovo, vecchio): il vecchio è il testo
    mascherato, senza commenti, con gli spazi ridotti a uno."""
    m = maschera(testo)
    fuori = []

    def aggiungi(inizio, fine, nuovo):
        fuori.append((inizio, fine, nuovo, ' '.join(m[inizio:fine].split())))

    # Confronti oltre il limite e girati; && e ||. clang-format mette uno spazio ai due lati di un
    # operatore binario e nessuno accanto alle parentesi di un template: così li si distingue.
    for vecchio, nuovi in ((' < ', [' <= ']), (' <= ', [' < ']), (' > ', [' >= ']),
                           (' >= ', [' > ']), (' == ', [' != ']), (' != ', [' == ']),
                           (' && ', [' || ']), (' || ', [' && '])):
        for x in re.finditer(re.escape(vecchio), m):
            for nuovo in nuovi:
                aggiungi(x.start() + 1, x.end() - 1, nuovo.strip())
    # Un ! o un ~ tolto.
    for x in re.finditer(r'(?<![!=<>])!(?!=)', m):
        aggiungi(x.start(), x.end(), '')
    for x in re.finditer(r'~(?=[\w(:])', m):
        if not re.match(r'~\w+\s*\(\s*\)', m[x.start():]):  # non un distruttore
            aggiungi(x.start(), x.end(), '')
    # Costanti intere e di carattere, di uno in più e in meno.
    for x in re.finditer(r'(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uU]?[lL]{0,2}|[lL]{1,2}[uU])(?![\w.])', m):
        cifre, suffisso = x.group(1), x.group(2)
        valore = int(cifre, 0)
        for passo in (-1, 1):
            nuovo_valore = valore + passo
            if nuovo_valore < 0 and 'u' in suffisso.lower():
                continue
            if cifre.lower().startswith('0x'):
                scritto = '0x%X' % nuovo_valore if nuovo_valore >= 0 else '(-0x%X)' % -nuovo_valore
            else:
                scritto = str(nuovo_valore) if nuovo_valore >= 0 else '(%d)' % nuovo_valore
            aggiungi(x.start(), x.end(), scritto + suffisso)
    for x in re.finditer(r"(?<![\w'])'(\\.|[^\\'])'", m):
        for passo in ('- 1', '+ 1'):
            aggiungi(x.start(), x.end(), 'static_cast<char>(%s %s)' % (x.group(0), passo))
    # Un termine di una maschera di bit: | TERMINE tolto, e il primo con il suo |.
    for x in re.finditer(r'(?<![|])\|(?![|=])(\s*)(~?[\w:]+)', m):
        aggiungi(x.start(), x.end(), '')
        prima = re.search(r'([\w:]+)(\s*)$', m[:x.start()])
        if prima and not re.search(r'\|\s*$', m[:prima.start()]) and prima.group(1) not in PAROLE_CHIAVE:
            aggiungi(prima.start(), x.start() + 1 + len(x.group(1)), '')
    # Una chiamata usata come istruzione, tolta: da inizio riga, fino al suo ; a livello zero.
    for x in re.finditer(r'(?m)^[ \t]*((?:::)?[A-Za-z_][\w]*(?:(?:::|\.|->)[A-Za-z_]\w*)*)\(', m):
        nome = x.group(1)
        if nome.split('::')[-1] in PAROLE_CHIAVE or nome in PAROLE_CHIAVE:
            continue
        chiusa = parentesi_chiusa(m, x.end() - 1)
        if chiusa < 0:
            continue
        resto = re.match(r'\s*;', m[chiusa + 1:])
        if not resto:
            continue
        fine = chiusa + 1 + resto.end()
        a_capo = testo[x.start(1):fine].count('\n')
        aggiungi(x.start(1), fine, ';' + '\n' * a_capo)
    # true e false in un return; break e continue.
    for x in re.finditer(r'\breturn (true|false);', m):
        aggiungi(x.start(1), x.end(1), 'false' if x.group(1) == 'true' else 'true')
    for x in re.finditer(r'\b(break|continue);', m):
        aggiungi(x.start(1), x.end(1), 'continue' if x.group(1) == 'break' else 'break')
    # Un valore ridotto al suo byte basso dove lo si converte a un tipo intero.
    for x in re.finditer(r'static_cast<' + TIPI_INTERI + r'>\(', m):
        chiusa = parentesi_chiusa(m, x.end() - 1)
        if chiusa < 0:
            continue
        interno = testo[x.end():chiusa]
        aggiungi(x.end(), chiusa, 'static_cast<unsigned char>(%s)' % interno)
    return fuori


def mutanti_del_file(radice, relativo):
    with open(os.path.join(radice, relativo), encoding='utf-8') as f:
        testo = f.read()
    righe = testo.split('\n')
    visti = {}
    fuori = []
    for inizio, fine, nuovo, vecchio in sorted(candidati(testo), key=lambda c: (c[0], c[1], c[2])):
        riga = testo.count('\n', 0, inizio) + 1
        primo_vecchio = vecchio
        primo_nuovo = ' '.join(nuovo.split())
        chiave = (riga, primo_vecchio, primo_nuovo)
        visti[chiave] = visti.get(chiave, 0) + 1
        descrizione = '«%s» → «%s»' % (primo_vecchio, primo_nuovo)
        if visti[chiave] > 1:
            descrizione += ' (%dª)' % visti[chiave]
        fuori.append(mutante(relativo, riga, inizio, fine, nuovo, descrizione))
    return testo, righe, fuori


# ---------------------------------------------------------------------------------------------
# Le costruzioni: quali righe compila ciascuna, come la si costruisce e la si prova


@dataclass
class costruzione:
    nome: str
    cartella: str
    configura: list
    prova: list  # il comando dei test, dalla radice della copia
    fallimento: str = r'\*\*\*(Failed|Timeout|Exception|Not Run)'  # una riga di ctest
    compila: list = None  # None: cmake --build della cartella


def costruzioni_del_progetto(test_paralleli, tutti=False):
    j = str(test_paralleli)
    ctest = ['ctest', '--no-tests=error'] + ([] if tutti else ['--stop-on-failure']) + ['-j', j, '--test-dir']
    return {
        'linux': costruzione(
            'linux', 'build-mut',
            ['cmake', '-S', '.', '-B', 'build-mut', '-DMAGAZZINO_TEST=ON', '-DMAGAZZINO_WERROR=OFF'],
            ctest + ['build-mut']),
        'rami_altrui': costruzione(
            'rami_altrui', 'build-mut-altrove',
            ['cmake', '-S', '.', '-B', 'build-mut-altrove', '-DMAGAZZINO_TEST=ON',
             '-DMAGAZZINO_WERROR=OFF', '-DMAGAZZINO_RAMI_ALTRUI=ON'],
            ctest + ['build-mut-altrove']),
        # Lo script costruisce da sé build-windows-test, e poi fa girare il pilota sotto wine.
        'windows': costruzione(
            'windows', 'build-windows-test',
            ['cmake', '-S', '.', '-B', 'build-windows-test', '--toolchain',
             'cmake/mingw-w64-x86_64.cmake', '-DMAGAZZINO_TEST=ON', '--no-warn-unused-cli'],
            ['bash', 'scripts/console_windows.sh'], r'^NO '),
    }


def ferma(processo):
    """Il gruppo del processo, prima con SIGTERM, perché gli script puliscano ciò che hanno
    creato (un prefisso di wine è di centinaia di megabyte); chi non finisce entro 10 s, con
    SIGKILL."""
    try:
        os.killpg(processo.pid, signal.SIGTERM)
    except ProcessLookupError:
        return

    def poi():
        try:
            os.killpg(processo.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    threading.Timer(10, poi).start()


_isolamento = None


def isolamento():
    """Il prefisso che dà ai test uno spazio di PID tutto loro, con il suo /proc: un mutante che
    manda un segnale a -1 (a ogni processo che può) o a 1 raggiunge solo i suoi test, non gli
    altri lavori né la macchina. Vuoto se `unshare` non c'è o non si può usare (lo si dice)."""
    global _isolamento
    if _isolamento is None:
        _isolamento = []
        modi = [['unshare', '--pid', '--fork', '--mount-proc', '--kill-child']]
        if os.geteuid() != 0:
            modi = [['unshare', '--user', '--map-current-user', '--pid', '--fork', '--mount-proc',
                     '--kill-child']]
        for prefisso in modi:
            if shutil.which('unshare') and subprocess.run(
                    prefisso + ['true'], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL).returncode == 0:
                _isolamento = prefisso
                break
        if not _isolamento:
            print('mutazioni: senza unshare i test di un mutante non hanno uno spazio di PID loro: '
                  'un segnale mandato a tutti raggiunge anche gli altri lavori', file=sys.stderr)
    return _isolamento


def esegui(comando, cwd, limite=None, fallimento=None, ambiente=None):
    """(stato, uscita); stato None se è scaduto il limite. Il gruppo intero finisce con lui, e
    anche appena una riga dell'uscita risponde all'espressione `fallimento`: il primo test
    fallito basta, gli altri non si aspettano."""
    processo = subprocess.Popen(comando, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True, env=ambiente)
    righe = []
    scaduto = [False]

    def allo_scadere():
        scaduto[0] = True
        ferma(processo)

    sveglia = threading.Timer(limite, allo_scadere) if limite else None
    if sveglia:
        sveglia.start()
    fallito = False
    try:
        for riga in processo.stdout:
            righe.append(riga.decode('utf-8', 'replace'))
            if fallimento and not fallito and re.search(fallimento, righe[-1]):
                fallito = True
                ferma(processo)
        processo.wait()
    finally:
        if sveglia:
            sveglia.cancel()
    uscita = ''.join(righe)
    if scaduto[0]:
        return None, uscita
    return (1 if fallito else processo.returncode), uscita


def righe_compilate(copia, c, sorgenti):
    """Le righe (file, numero) dei sorgenti che il preprocessore lascia nella costruzione."""
    with open(os.path.join(copia, c.cartella, 'compile_commands.json'), encoding='utf-8') as f:
        comandi = json.load(f)
    attive = set()
    radice_reale = os.path.realpath(copia)
    for voce in comandi:
        file = os.path.realpath(os.path.join(voce['directory'], voce['file']))
        relativo = os.path.relpath(file, radice_reale)
        if not any(relativo == s or relativo.startswith(s.rstrip('/') + '/') for s in sorgenti):
            continue
        argomenti = voce.get('arguments') or shlex.split(voce['command'])
        nuovi, salta = [], False
        for a in argomenti:
            if salta:
                salta = False
            elif a == '-o':
                salta = True
            elif a != '-c' and not a.startswith('-o'):
                nuovi.append(a)
        stato, uscita = esegui(nuovi + ['-E'], voce['directory'])
        if stato != 0:
            raise SystemExit('mutazioni: il preprocessore non va su %s:\n%s' % (relativo, uscita))
        corrente, numero = None, 0
        for riga in uscita.split('\n'):
            segno = re.match(r'# (\d+) "([^"]*)"', riga)
            if segno:
                numero = int(segno.group(1))
                corrente = os.path.relpath(os.path.realpath(os.path.join(voce['directory'], segno.group(2))),
                                           radice_reale)
                continue
            if riga.strip() and corrente is not None:
                attive.add((corrente, numero))
            numero += 1
    return attive


# ---------------------------------------------------------------------------------------------
# L'elenco degli equivalenti: file | riga senza commenti, gli spazi ridotti a uno | mutazione | perché


def leggi_equivalenti(percorso):
    voci = []
    if not os.path.exists(percorso):
        return voci
    with open(percorso, encoding='utf-8') as f:
        for numero, riga in enumerate(f, 1):
            if not riga.strip() or riga.startswith('#'):
                continue
            # La riga di codice può avere essa stessa un « | » (una maschera): è tutto ciò che sta
            # tra il file e gli ultimi due campi.
            parti = [p.strip() for p in riga.rstrip('\n').split(' | ')]
            if len(parti) < 4 or not all(parti):
                raise SystemExit('mutazioni: %s:%d: serve «file | riga | mutazione | perché»'
                                 % (percorso, numero))
            voci.append({'file': parti[0], 'riga': ' | '.join(parti[1:-2]), 'mutazione': parti[-2],
                         'perche': parti[-1], 'numero': numero, 'usata': False})
    return voci


def codice_di(testi, m):
    """La riga del mutante senza commenti, gli spazi ridotti a uno."""
    return ' '.join(maschera(testi[m.file][0]).split('\n')[m.riga - 1].split())


def equivalente(voci, m, codice):
    """Se l'elenco dice equivalente il mutante; `codice` è la sua riga senza commenti."""
    riga = ' '.join(codice.split())
    for v in voci:
        if v['file'] == m.file and v['riga'] == riga and v['mutazione'] == m.descrizione:
            v['usata'] = True
            return True
    return False


# ---------------------------------------------------------------------------------------------
# Le righe cambiate da un commit


def righe_cambiate(radice, commit, sorgenti):
    stato, uscita = esegui(['git', 'diff', '-U0', '--no-color', '--no-renames', commit, '--'] + sorgenti,
                           radice)
    if stato != 0:
        raise SystemExit('mutazioni: git diff %s non riesce:\n%s' % (commit, uscita))
    cambiate, file = set(), None
    for riga in uscita.split('\n'):
        if riga.startswith('+++ '):
            file = None if riga[4:] == '/dev/null' else riga[6:]
        blocco = re.match(r'@@ -\S+ \+(\d+)(?:,(\d+))? @@', riga)
        if blocco and file:
            inizio, quante = int(blocco.group(1)), int(blocco.group(2) or '1')
            cambiate.update((file, n) for n in range(inizio, inizio + quante))
    # I file nuovi, non ancora nell'indice, sono cambiati per intero.
    stato, uscita = esegui(['git', 'ls-files', '--others', '--exclude-standard', '--'] + sorgenti, radice)
    for file in uscita.split():
        with open(os.path.join(radice, file), encoding='utf-8') as f:
            cambiate.update((file, n) for n in range(1, f.read().count('\n') + 2))
    return cambiate


# ---------------------------------------------------------------------------------------------
# L'esecuzione


def copia_dei_sorgenti(radice, destinazione, da_rifare):
    """Copia i sorgenti, fuori dalle cartelle build*. Un file già uguale nella copia resta com'è,
    tranne quelli di `da_rifare` (i sorgenti mutati), che un giro interrotto può aver lasciato
    più vecchi di ciò che se ne è costruito da un mutante. Ogni file scritto qui ha l'ora di
    adesso, così la costruzione lo rifà."""
    copiati = set()
    for cartella, sotto, files in os.walk(radice):
        relativa = os.path.relpath(cartella, radice)
        sotto[:] = [d for d in sotto if not (d.startswith(('build', 'obj-')) or d == '.git' or
                                             os.path.join(cartella, d) == destinazione)]
        for f in files:
            origine = os.path.join(cartella, f)
            copia = os.path.normpath(os.path.join(destinazione, relativa, f))
            copiati.add(copia)
            if os.path.islink(origine) or not os.path.isfile(origine):
                continue
            with open(origine, 'rb') as x:
                contenuto = x.read()
            if os.path.isfile(copia) and not any(
                    os.path.join(relativa, f).startswith(d.rstrip('/') + '/') for d in da_rifare):
                with open(copia, 'rb') as x:
                    if x.read() == contenuto:
                        continue
            os.makedirs(os.path.dirname(copia), exist_ok=True)
            with open(copia, 'wb') as x:
                x.write(contenuto)
            shutil.copymode(origine, copia)
    for cartella, sotto, files in os.walk(destinazione):
        sotto[:] = [d for d in sotto if not d.startswith(('build', 'obj-'))]
        for f in files:
            if os.path.join(cartella, f) not in copiati:
                os.remove(os.path.join(cartella, f))


def test_falliti(uscita):
    """I nomi dei test falliti, dalle righe di ctest, o i casi falliti del pilota della console."""
    nomi = re.findall(r'Test +#\d+: (\S+) \.*\s*\*\*\*', uscita)
    nomi += [r.split()[1].rstrip(':') for r in uscita.split('\n') if re.match(r'NO +\S', r)]
    return nomi or ['(stato di uscita diverso da 0)']


def scrivi(file, testo):
    with open(file, 'w', encoding='utf-8') as f:
        f.write(testo)


class lavoro:
    def __init__(self, indice, copia, costruzioni, limite_prova):
        self.indice = indice
        self.copia = copia
        self.costruzioni = costruzioni
        self.limite_prova = limite_prova
        self.configurate = set()

    def costruisci(self, c):
        if c.nome not in self.configurate:
            stato, uscita = esegui(c.configura, self.copia, 1800)
            if stato != 0:
                raise SystemExit('mutazioni: %s non si configura:\n%s' % (c.nome, uscita[-3000:]))
            self.configurate.add(c.nome)
        stato, uscita = esegui(['cmake', '--build', c.cartella, '--parallel', '2'], self.copia, 1800)
        return stato == 0, uscita

    def prova(self, c, limite=None):
        # Un test fermato al primo fallimento di un altro non pulisce ciò che ha messo in TMPDIR
        # (un prefisso di wine, una cartella di core): qui ha una cartella sua, tolta dopo il giro.
        # Sta nella cartella temporanea del sistema, dal percorso corto: il socket del wineserver
        # sta sotto TMPDIR, e un socket non ha più di 107 byte di percorso.
        temporanei = tempfile.mkdtemp(prefix='mutazioni-prove-')
        try:
            stato, uscita = esegui(isolamento() + c.prova, self.copia, limite or self.limite_prova,
                                   c.fallimento,
                                   dict(os.environ, TMPDIR=temporanei))
        finally:
            shutil.rmtree(temporanei, ignore_errors=True)
        return stato, uscita


def main():
    radice_progetto = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    cpu = os.cpu_count() or 1
    a = argparse.ArgumentParser(description='Mutazioni dei sorgenti contro i test.')
    a.add_argument('--lavori', type=int, default=cpu, help='mutanti provati insieme (i processori)')
    a.add_argument('--file', nargs='+', metavar='PERCORSO', help='solo questi file')
    a.add_argument('--dal', metavar='COMMIT', help='solo le righe cambiate da questo commit')
    a.add_argument('--ancora', action='store_true',
                   help='solo i sopravvissuti del giro prima (build-mutazioni/risultati.json)')
    a.add_argument('--costruzioni', default='linux,rami_altrui,windows',
                   help='quali costruzioni usare (linux, rami_altrui, windows)')
    a.add_argument('--gruppi', action='store_true',
                   help='per ogni file, i gruppi di test che ne hanno ucciso i mutanti')
    a.add_argument('--tutti', action='store_true',
                   help='ogni mutante contro tutti i test di ogni costruzione, senza fermarsi al '
                   'primo che fallisce (per sapere quali test guardano un file)')
    a.add_argument('--radice', default=radice_progetto, help='il progetto (la cartella di CMake)')
    a.add_argument('--lavoro', help='dove stanno le copie (build-mutazioni nella radice)')
    a.add_argument('--sorgenti', default='src', help='la cartella dei sorgenti da mutare')
    opzioni = a.parse_args()
    radice = os.path.abspath(opzioni.radice)
    cartella = os.path.abspath(opzioni.lavoro or os.path.join(radice, 'build-mutazioni'))
    lavori = max(1, opzioni.lavori)
    # I test dormono quasi sempre (aspettano il programma): più di uno per processore.
    test_paralleli = max(2, (4 * cpu + lavori - 1) // lavori)
    tutte = costruzioni_del_progetto(test_paralleli, opzioni.tutti)
    if opzioni.tutti:
        for c in tutte.values():
            c.fallimento = None
    scelte = [tutte[n] for n in opzioni.costruzioni.split(',') if n]
    sorgenti = [opzioni.sorgenti]

    # I file e i loro mutanti.
    if opzioni.file:
        files = [os.path.relpath(os.path.abspath(f), radice) for f in opzioni.file]
    else:
        files = sorted(os.path.relpath(os.path.join(d, f), radice)
                       for d, _, fs in os.walk(os.path.join(radice, opzioni.sorgenti))
                       for f in fs if f.endswith(('.cpp', '.h')))
    cambiate = righe_cambiate(radice, opzioni.dal, sorgenti) if opzioni.dal else None
    testi, tutti = {}, []
    for f in files:
        testo, righe, ms = mutanti_del_file(radice, f)
        testi[f] = (testo, righe)
        tutti += [m for m in ms if cambiate is None or (f, m.riga) in cambiate]

    if opzioni.ancora:
        # Un sopravvissuto si riconosce dal file, dalla mutazione e dalla sua riga senza commenti,
        # che resta la stessa anche se altre righe si spostano.
        with open(os.path.join(cartella, 'risultati.json'), encoding='utf-8') as f:
            prima = json.load(f)['sopravvissute']
        chiavi = {(v['file'], v['mutazione'], v.get('codice')) for v in prima}
        tutti = [m for m in tutti
                 if (m.file, m.descrizione, codice_di(testi, m)) in chiavi or
                 (m.file, m.descrizione, None) in chiavi and
                 any(v['file'] == m.file and v['riga'] == m.riga and v['mutazione'] == m.descrizione
                     for v in prima)]

    equivalenti = leggi_equivalenti(os.path.join(radice, 'tests', 'mutanti_equivalenti.txt'))
    da_provare, n_equivalenti = [], 0
    for m in tutti:
        if equivalente(equivalenti, m, codice_di(testi, m)):
            n_equivalenti += 1
        else:
            da_provare.append(m)

    print('mutazioni: %d mutanti in %d file (%d equivalenti), %d lavori, test -j %d'
          % (len(tutti), len(files), n_equivalenti, lavori, test_paralleli), flush=True)

    # Le copie, una per lavoro; nella prima si vede quali righe compila ogni costruzione e che i
    # test passino senza mutanti.
    os.makedirs(cartella, exist_ok=True)
    copie = []
    for i in range(min(lavori, max(1, len(da_provare)))):
        destinazione = os.path.join(cartella, 'copia-%d' % i)
        copia_dei_sorgenti(radice, destinazione, sorgenti)
        copie.append(lavoro(i, destinazione, scelte, None))
    prima = copie[0]
    attive = {}
    durata_base = 0.0
    for c in scelte:
        if not any(m.file.startswith(p) for m in da_provare for p in sorgenti):
            break
        inizio = time.monotonic()
        riuscita, uscita = prima.costruisci(c)
        if not riuscita:
            raise SystemExit('mutazioni: %s non si costruisce senza mutanti:\n%s' % (c.nome, uscita[-3000:]))
        attive[c.nome] = righe_compilate(prima.copia, c, sorgenti)
        stato, uscita = prima.prova(c, 3600)
        if stato != 0:
            raise SystemExit('mutazioni: senza mutanti i test di %s falliscono:\n%s' % (c.nome, uscita[-3000:]))
        durata_base = max(durata_base, time.monotonic() - inizio)
    # Un mutante che appende i test è ucciso: dopo quattro volte il giro senza mutanti, almeno 5 min.
    for l in copie:
        l.limite_prova = max(300.0, 4 * durata_base)

    # Ogni riga la provano, in ordine, i test di ogni costruzione che la compila, fino al primo
    # che fallisce: i test del README prima; poi, solo per chi vi sopravvive, la build
    # MAGAZZINO_RAMI_ALTRUI e il pilota di Windows, dove la stessa riga può fare altro.
    non_compilate_da_nessuno = []
    for m in da_provare:
        m.costruzioni = [c for c in scelte if (m.file, m.riga) in attive.get(c.nome, set())]
        if not m.costruzioni:
            non_compilate_da_nessuno.append(m)
    # Prima i più lunghi (il pilota sotto wine), perché non restino soli alla fine.
    da_provare = sorted((m for m in da_provare if m.costruzioni),
                        key=lambda m: -scelte.index(m.costruzioni[0]))

    risultati = {'uccise': [], 'sopravvissute': [], 'non_compilano': []}
    serratura = threading.Lock()
    coda = queue.Queue()
    for m in da_provare:
        coda.put(m)
    inizio = time.monotonic()
    fatti = [0]
    interattivo = sys.stdout.isatty()
    ultimo_avviso = [0.0]

    def avanzamento(finale=False):
        ora = time.monotonic()
        if not finale and not interattivo and ora - ultimo_avviso[0] < 30:
            return
        ultimo_avviso[0] = ora
        passato = ora - inizio
        resta = passato / fatti[0] * (len(da_provare) - fatti[0]) if fatti[0] else 0
        riga = '[%d/%d] %d uccise, %d sopravvissute, %d non compilano; restano circa %d min %02d s' % (
            fatti[0], len(da_provare), len(risultati['uccise']), len(risultati['sopravvissute']),
            len(risultati['non_compilano']), resta // 60, resta % 60)
        print(('\r' + riga + '\033[K') if interattivo else riga, end='' if interattivo else '\n', flush=True)

    def prova_mutante(l, m):
        file = os.path.join(l.copia, m.file)
        originale = testi[m.file][0]
        scrivi(file, originale[:m.inizio] + m.nuovo + originale[m.fine:])
        try:
            compilato = False
            uccisori, tutti_chi = [], []
            for c in m.costruzioni:
                riuscita, _ = l.costruisci(c)
                if not riuscita:
                    continue  # non compila qui: le altre costruzioni possono ancora vederlo
                compilato = True
                stato, uscita = l.prova(c)
                if stato != 0:
                    chi = test_falliti(uscita) if stato is not None else ['(appeso oltre %d s)' % l.limite_prova]
                    if not opzioni.tutti:
                        return 'uccise', c.nome, chi
                    uccisori.append(c.nome)
                    tutti_chi += chi
            if uccisori:
                return 'uccise', ','.join(uccisori), tutti_chi
            return ('sopravvissute' if compilato else 'non_compilano'), None, []
        finally:
            scrivi(file, originale)

    def lavoratore(l):
        while True:
            try:
                m = coda.get_nowait()
            except queue.Empty:
                return
            partito = time.monotonic()
            esito, da, chi = prova_mutante(l, m)
            with serratura:
                risultati[esito].append((m, da, chi, time.monotonic() - partito))
                fatti[0] += 1
                if esito == 'sopravvissute':
                    print(('\r\033[K' if interattivo else '') + 'sopravvive %s:%d: %s'
                          % (m.file, m.riga, m.descrizione), flush=True)
                avanzamento()

    fili = [threading.Thread(target=lavoratore, args=(l,)) for l in copie]
    for t in fili:
        t.start()
    for t in fili:
        t.join()
    if da_provare:
        avanzamento(finale=True)
        if interattivo:
            print()
    durata = time.monotonic() - inizio

    # Il resoconto.
    for m, _, _, _ in sorted(risultati['sopravvissute'], key=lambda r: (r[0].file, r[0].riga, r[0].inizio)):
        testo, righe = testi[m.file]
        mutato = (testo[:m.inizio] + m.nuovo + testo[m.fine:]).split('\n')[m.riga - 1]
        print('%s:%d: %s' % (m.file, m.riga, m.descrizione))
        print('  - %s' % righe[m.riga - 1].strip())
        print('  + %s' % mutato.strip())
    if opzioni.gruppi:
        gruppi = {}
        for m, _, chi, _ in risultati['uccise']:
            for nome in chi:
                gruppi.setdefault(m.file, {}).setdefault(re.split(r'[.]', nome)[0], 0)
                gruppi[m.file][re.split(r'[.]', nome)[0]] += 1
        for f in sorted(gruppi):
            print('%s: %s' % (f, ', '.join('%s %d' % (g, n) for g, n in
                                          sorted(gruppi[f].items(), key=lambda x: -x[1]))))
    superflue = [v for v in equivalenti if not v['usata'] and v['file'] in files and cambiate is None]
    for v in superflue:
        print('tests/mutanti_equivalenti.txt:%d: nessun mutante è così: %s | %s'
              % (v['numero'], v['file'], v['mutazione']))
    with open(os.path.join(cartella, 'risultati.json'), 'w', encoding='utf-8') as f:
        json.dump({k: [{'file': m.file, 'riga': m.riga, 'mutazione': m.descrizione,
                        'codice': codice_di(testi, m), 'costruzione': da,
                        'test': chi, 'secondi': round(t, 1)} for m, da, chi, t in v]
                   for k, v in risultati.items()},
                  f, ensure_ascii=False, indent=1)
    print('non provate: %d non compilano, %d in righe che nessuna costruzione scelta compila; %d s'
          % (len(risultati['non_compilano']), len(non_compilate_da_nessuno), durata))
    print('mutazioni: %d uccise, %d equivalenti, %d sopravvissute'
          % (len(risultati['uccise']), n_equivalenti, len(risultati['sopravvissute'])))
    return 0 if not risultati['sopravvissute'] and not superflue else 1


if __name__ == '__main__':
    sys.exit(main())
