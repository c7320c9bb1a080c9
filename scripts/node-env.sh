# Sourced from the repository's root: puts first on PATH the Node that scripts/setup fetched into
# .tools/node when the system's is too old for the page's toolchain. CMake finds the same one by itself.
if [ -x .tools/node/bin/node ]; then
  case ":$PATH:" in
    *":$PWD/.tools/node/bin:"*) ;;
    *) export PATH="$PWD/.tools/node/bin:$PATH" ;;
  esac
fi
