#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Il controllo delle mutazioni (scripts/mutazioni.py) su un progetto piccolo suo,
tests/mutazioni: un test che non prova un ramo dà proprio quel sopravvissuto, e i mutanti
elencati come equivalenti si contano a parte; --dal guarda solo le righe cambiate. E quali
mutanti nascono da ogni classe di righe."""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QUI = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(QUI, '..', 'scripts', 'mutazioni.py')
PROGETTO = os.path.join(QUI, 'mutazioni')
# Ogni giro costruisce una manciata di mutanti: questo è solo il tetto per uno appeso.
LIMITE = 600

_spec = importlib.util.spec_from_file_location('mutazioni', SCRIPT)
mutazioni = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mutazioni)


def descrizioni(riga):
    return sorted(d for _, _, _, d in
                  ((i, f, n, '«%s» → «%s»' % (v, ' '.join(n.split())))
                   for i, f, n, v in mutazioni.candidati(riga + '\n')))


class Generatore(unittest.TestCase):
    """Ogni operatore a ogni posto in cui si applica, e in nessun altro."""

    CASI = [
        ('confronti oltre il limite e girati',
         'if (a < b && c >= d || e == f) {',
         ['«<» → «<=»', '«>=» → «>»', '«==» → «!=»', '«&&» → «||»', '«||» → «&&»']),
        ('un ! e un ~ tolti', 'x = !f(y) & ~MASCHERA;', ['«!» → «»', '«~» → «»']),
        ('costanti decimali, esadecimali con suffisso, di carattere',
         'v = 0x1BU + 7 + \'[\';',
         ['«0x1BU» → «0x1AU»', '«0x1BU» → «0x1CU»', '«7» → «6»', '«7» → «8»',
          "«'['» → «static_cast<char>('[' + 1)»", "«'['» → «static_cast<char>('[' - 1)»"]),
        ('lo zero va anche sotto, ma non se è senza segno',
         'a = 0; b = 0U;', ['«0» → «(-1)»', '«0» → «1»', '«0U» → «1U»']),
        ('ogni termine di una maschera, anche il primo',
         'm = BRKINT | ICRNL | IXON;', ['«BRKINT |» → «»', '«| ICRNL» → «»', '«| IXON» → «»']),
        ('una chiamata come istruzione, anche su più righe',
         '    ::kill(0,\n           SIGCONT);',
         ['«0» → «(-1)»', '«0» → «1»', '«::kill(0, SIGCONT);» → «;»']),
        ('un metodo chiamato come istruzione', '    canale.svuota();', ['«canale.svuota();» → «;»']),
        ('true e false in un return, break e continue',
         'if (x) return true; else break;',
         ['«break» → «continue»', '«true» → «false»']),
        ('un valore ridotto al suo byte basso', 'n = static_cast<int>(a + b);',
         ['«a + b» → «static_cast<unsigned char>(a + b)»']),
        ('nessun operatore in template, spostamenti, frecce, commenti, stringhe, direttive',
         '#if X > 1\nstd::array<int, N> a; s << "a < b" << x->y; // a < b\n#endif\nC::~C() {}\n'
         '    ~libreria() {',
         []),
        ('nessuna chiamata tolta dove non è un\'istruzione',
         '    return f(x);\n    if (g(y)) {\n    const int n = h(z);', []),
    ]

    def test_ogni_classe(self):
        for nome, riga, attese in self.CASI:
            with self.subTest(nome):
                self.assertEqual(descrizioni(riga), sorted(attese), riga)


class SuUnProgetto(unittest.TestCase):
    def setUp(self):
        self.cartella = tempfile.mkdtemp(prefix='mutazioni-')
        self.progetto = os.path.join(self.cartella, 'progetto')
        shutil.copytree(PROGETTO, self.progetto)

    def tearDown(self):
        shutil.rmtree(self.cartella)

    def controlla(self, *argomenti):
        giro = subprocess.run(
            [sys.executable, SCRIPT, '--radice', self.progetto, '--lavoro',
             os.path.join(self.cartella, 'lavoro'), '--costruzioni', 'linux', '--lavori', '2',
             *argomenti],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=LIMITE)
        return giro.returncode, giro.stdout.rstrip('\n').split('\n')

    def test_il_ramo_mai_provato_e_il_solo_sopravvissuto(self):
        stato, righe = self.controlla()
        sopravvissuti = [r for r in righe if r.startswith('src/')]
        self.assertEqual(sopravvissuti, ['src/conteggio.cpp:10: «aggiungi_uno(c.vuote);» → «;»'],
                         '\n'.join(righe))
        self.assertEqual(righe[-1], 'mutazioni: 6 uccise, 2 equivalenti, 1 sopravvissute')
        self.assertEqual(stato, 1)

    @unittest.skipUnless(shutil.which('git'), 'senza git non ci sono commit')
    def test_dal_commit_solo_le_righe_cambiate(self):
        def git(*a):
            subprocess.run(['git', '-c', 'user.name=prova', '-c', 'user.email=prova@esempio',
                            *a], cwd=self.progetto, check=True, stdout=subprocess.DEVNULL,
                           timeout=LIMITE)
        git('init', '-q')
        git('add', '.')
        git('commit', '-qm', 'prima')
        sorgente = os.path.join(self.progetto, 'src', 'conteggio.cpp')
        with open(sorgente, encoding='utf-8') as f:
            testo = f.read()
        with open(sorgente, 'w', encoding='utf-8') as f:
            f.write(testo.replace('return x < 0 ? -x : x;', 'return (x < 0) ? -x : x;'))
        # L'elenco degli equivalenti dice la riga com'è ora.
        elenco = os.path.join(self.progetto, 'tests', 'mutanti_equivalenti.txt')
        with open(elenco, encoding='utf-8') as f:
            testo = f.read()
        with open(elenco, 'w', encoding='utf-8') as f:
            f.write(testo.replace('return x < 0 ? -x : x;', 'return (x < 0) ? -x : x;'))
        stato, righe = self.controlla('--dal', 'HEAD')
        self.assertEqual(righe[-1], 'mutazioni: 1 uccise, 2 equivalenti, 0 sopravvissute',
                         '\n'.join(righe))
        self.assertEqual(stato, 0)

    def test_un_equivalente_che_non_c_e_piu_lo_si_dice(self):
        elenco = os.path.join(self.progetto, 'tests', 'mutanti_equivalenti.txt')
        with open(elenco, 'a', encoding='utf-8') as f:
            f.write('src/conteggio.cpp | ++quante; | «1» → «2» | una riga che non esiste\n')
        stato, righe = self.controlla()
        self.assertIn('nessun mutante è così', '\n'.join(righe))
        self.assertEqual(stato, 1)


if __name__ == '__main__':
    unittest.main(verbosity=2)
