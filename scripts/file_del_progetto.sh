# SPDX-License-Identifier: MIT
# Da includere con `source` dalla cartella dei sorgenti. file_del_progetto SCHEMA... elenca i file
# del progetto che corrispondono agli schemi, come `git ls-files` ('src/*.cpp' prende anche le
# sottocartelle, ':!src/windows/*' esclude): da un clone quelli tracciati, da un archivio dei
# sorgenti quelli dell'albero, senza le cartelle build*. Senza schemi, tutti. da_un_clone dice se
# i sorgenti sono un clone con git a disposizione.
da_un_clone() { [ -e .git ] && command -v git > /dev/null; }

file_del_progetto() {
    if da_un_clone; then
        git ls-files -- "$@"
        return
    fi
    local includi=() escludi=() schema file preso
    for schema in "$@"; do
        case $schema in
            ':!'*) escludi+=("${schema#:!}") ;;
            *) includi+=("$schema") ;;
        esac
    done
    [ "${#includi[@]}" -gt 0 ] || includi=('*')
    while IFS= read -r file; do
        preso=false
        for schema in "${includi[@]}"; do
            # shellcheck disable=SC2053 # lo schema è un glob, come per git
            [[ $file == $schema ]] && preso=true
        done
        for schema in "${escludi[@]}"; do
            # shellcheck disable=SC2053
            [[ $file == $schema ]] && preso=false
        done
        if $preso; then printf '%s\n' "$file"; fi
    done < <(find . \( -path ./.git -o -path './build*' \) -prune -o -type f -print |
        sed 's|^\./||' | LC_ALL=C sort)
}
