# Regenerates editor_default.png (the editor painted by the software rasterizer), from build/<preset>/bin:
# the initial nodes, all at level 0, in a 200 x 100 area.
./modhost paint ./Velmora.so -o editor_default.png
