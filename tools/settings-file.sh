# The settings file as the program reads it, for the scripts that hand the program chosen times
# (the end-to-end tests, the benchmark): the heading line, then one line a value, each ended by
# CR LF. Sourced:
#
#   source tools/settings-file.sh
#   write_settings_file DIR/Zovudaz.ini 11 6 3 10 3 10 40 2   # seven presets' minutes, the custom time

write_settings_file() {
    local file=$1 value
    shift
    {
        printf 'Temps de Cuisson:\r\n'
        for value in "$@"; do
            printf '%s\r\n' "$value"
        done
    } >"$file"
}
