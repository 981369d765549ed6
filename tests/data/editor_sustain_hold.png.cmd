# Regenerates editor_sustain_hold.png (the editor painted by the software rasterizer), from build/<preset>/bin:
# shaped nodes, sustain stage 3 with its hold across the gap, the Amp tail, node 4 held.
./modhost paint ./Velmora.so --size 400x200 --pin "nodes=(0.0,0.0)(1.0,9.0)(2.0,6.0)(3.0,6.0)(4.5,4.0)(5.5,7.0)(6.5,3.0)(7.5,5.0)(8.5,2.0)" -g "set Horiz Zoom=0.6" -g "set Sustain Seg=2" -g "drag node 4 by 0,0" --hold -o editor_sustain_hold.png
