#!/bin/sh
# The measurement, the signal core, the plot control and the worker's channel
# sit below the application shell: none of them may include a shell header,
# or the shell could no longer be left out of their tests and tools.
cd "$1" || exit 2
found=$(grep -rn '#include[[:space:]]*"shell/' common sensor signal plot)
if [ -n "$found" ]; then
    echo "shell headers included below the shell:"
    echo "$found"
    exit 1
fi
echo "no shell header below the shell"
