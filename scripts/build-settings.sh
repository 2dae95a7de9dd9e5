# Sourced by the build scripts: the parallel jobs and the optional compiler cache.
# EMBERLINE_JOBS sets the jobs (default: every core this process may use).
# EMBERLINE_CCACHE=1 compiles through ccache; off by default and never in CI,
# where every build starts from nothing.
jobs="${EMBERLINE_JOBS:-$(nproc)}"
launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if [ "${EMBERLINE_CCACHE:-0}" = 1 ]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
