# Regenerates editor_default.png (the editor painted by the software rasterizer), from build/<preset>/bin:
# the initial nodes, all at level 0, in a 200 x 100 area: a 201 x 101 picture, level 0 on row 100.
./modhost paint ./Velmora.so -o editor_default.png
