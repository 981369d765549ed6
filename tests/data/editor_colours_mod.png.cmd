# Regenerates editor_colours_mod.png (the editor painted by the software rasterizer), from build/<preset>/bin:
# own colours, eight stages ("!"), the Mod tail running right.
./modhost paint ./Velmora.so --size 320x160 --pin "nodes=(0.0,0.0)(1.0,9.0)(2.0,6.0)(3.0,6.0)(4.5,4.0)(5.5,7.0)(6.5,3.0)(7.5,5.0)(8.5,2.0)" -g "set Bkgd RGB=1056816" -g "set Line RGB=65535" -g "set Node RGB=16744576" -g "set Text RGB=12632319" -g "set End Seg=8" -g "set Amp/Mod=1" -o editor_colours_mod.png
