# Regenerates editor_short_no_background.png (the editor painted by the software rasterizer), from build/<preset>/bin:
# 30 pixels high (no labels), zoom 0.05 (seconds' ticks only), no background: the host's panel shows.
./modhost paint ./Velmora.so --size 300x30 --pin "nodes=(0.0,0.0)(1.0,9.0)(2.0,6.0)(3.0,6.0)(4.5,4.0)(5.5,7.0)(6.5,3.0)(7.5,5.0)(8.5,2.0)" -g "set Horiz Zoom=0.05" -g "set Bkgd RGB=2147483648" -o editor_short_no_background.png
