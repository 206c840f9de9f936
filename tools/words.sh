# Sourced by the tools in this folder: what -h, --help and a word a tool does
# not take answer. A tool's help is its own leading comment.
tool_help() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }

# tool_words <number of words taken> "$@"
tool_words() {
  local most=$1
  shift
  case "${1:-}" in
    -h | --help) tool_help; exit 0 ;;
  esac
  if [ $# -gt "$most" ]; then
    shift "$most"
    echo "$(basename "$0"): unknown word '$1'" >&2
    tool_help >&2
    exit 2
  fi
}
