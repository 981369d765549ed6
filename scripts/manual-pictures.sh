#!/usr/bin/env bash
# Paints the editor pictures of docs/manual.md with modhost, from the gestures written
# here, so that a picture shows what the editor does with them. Run after a native build:
#   bash scripts/manual-pictures.sh [BIN_DIR]     (default build/native-release/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/native-release/bin}
paint() { "$bin/modhost" paint "$bin/Velmora.so" --size 400x200 "$@"; }

# A new patch: eight flat stages, no sustain stage.
paint -o docs/manual-editor-new.png

# The same editor after the gestures below: the sustain digit dragged up 8 pixels, two
# steps (stage 3), the stage digit down 16 pixels, four steps (4 stages); node 1 dragged
# to the top (the attack), node 2 to level 6 (the decay), node 3 beside it (stage 3, the
# sustain stage, holds level 6); node 2 is still held, so that its readout shows.
paint -g "press 90,190 left" -g "move 90,182 left" -g "release 90,182" \
      -g "press 60,190 left" -g "move 60,206 left" -g "release 60,206" \
      -g "drag node 1 by 0,-200" -g "drag node 3 by 0,-120" -g "drag node 2 by 20,-120" --hold \
      -o docs/manual-editor-edited.png

# The same envelope in Mod mode, its end node raised to level 2: the dotted tail runs
# level to the right edge.
paint --pin Amp/Mod=Mod \
      -g "press 90,190 left" -g "move 90,182 left" -g "release 90,182" \
      -g "press 60,190 left" -g "move 60,206 left" -g "release 60,206" \
      -g "drag node 1 by 0,-200" -g "drag node 3 by 0,-120" -g "drag node 2 by 20,-120" -g "drag node 4 by 0,-40" \
      -o docs/manual-editor-mod.png
