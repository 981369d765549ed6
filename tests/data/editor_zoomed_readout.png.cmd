# Regenerates editor_zoomed_readout.png (the editor painted by the software rasterizer), from build/<preset>/bin:
# zoom 6 and scrolled: node 0 off the left, node 4 far right of the area, node 2 held (readout in tenths).
./modhost paint ./Velmora.so --size 300x150 --pin "nodes=(0.0,0.0)(1.0,9.0)(2.0,6.0)(3.0,6.0)(30.0,4.0)(5.5,7.0)(6.5,3.0)(7.5,5.0)(8.5,2.0)" -g "set Horiz Zoom=6" -g "set Horiz Scroll Offset=150" -g "set Sustain Seg=1" -g "drag node 2 by 0,0" --hold -o editor_zoomed_readout.png
