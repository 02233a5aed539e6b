# SPDX-License-Identifier: MIT
# La pagina di manuale in HTML per lo zip di Windows: mandoc, più le regole di stile che il suo
# foglio minimo incorporato non ha. Senza, un elenco numerato mette ogni numero sopra il suo
# testo; con queste il numero sta nel margine, come sul terminale. I browser di testo non
# leggono lo stile: a loro lo dice l'attributo compact degli elenchi.
#   cmake -DMANDOC=... -DPAGINA=man/magazzino.1 -DHTML=manuale.html -P manuale_html.cmake
execute_process(COMMAND ${MANDOC} -Thtml ${PAGINA}
                OUTPUT_VARIABLE html RESULT_VARIABLE stato)
if(NOT stato EQUAL 0)
    message(FATAL_ERROR "mandoc -Thtml ${PAGINA}: ${stato}")
endif()
set(regole [=[
    dl.Bl-tag { margin-left: 5.5ch; }
    dl.Bl-tag > dt { float: left; margin-left: -5.5ch; padding-right: 1ch; }
    dl.Bl-tag > dd { overflow: auto; margin-left: 0; margin-bottom: 0.6em; }
    pre { margin-left: 4ch; }
  </style>]=])
string(FIND "${html}" "</style>" dove)
if(dove EQUAL -1)
    message(FATAL_ERROR "mandoc -Thtml: l'HTML non ha uno <style> dove aggiungere le regole")
endif()
string(REPLACE "  </style>" "${regole}" html "${html}")
string(REPLACE "<dl class=\"Bl-tag\">" "<dl class=\"Bl-tag\" compact>" html "${html}")
# Il .in che chiude un esempio rientrato diventa un a capo in più sotto di lui.
string(REGEX REPLACE "</pre>\n *<br/>" "</pre>" html "${html}")
file(WRITE ${HTML} "${html}")
