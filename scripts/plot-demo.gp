# Pictures of the demo render, drawn with gnuplot:
#   gnuplot -c scripts/plot-demo.gp FOLDER "LEVEL ..."
# FOLDER holds envelope.csv (the envelope as rendered, frame,value) and response.txt
# (`modhost response` of the filter at each LEVEL of "Center Freq", one block each);
# envelope.png and response.png are written beside them.
folder = ARG1
levels = ARG2
rate = 44100.0
# "SE 0 - 10 volts": a sample of 1.0 is 10 V, 1 V an octave, 5 V 440 Hz.
hz(level) = 440.0 * 2**(10.0 * level - 5.0)

set terminal pngcairo size 900,420 font "Liberation Sans,11"
set datafile separator ","
set grid lc rgb "#dddddd"
set key off

set output folder."/envelope.png"
set title "Velmora's envelope over the notes, as it sweeps the filter"
set xlabel "time (s)"
set ylabel "envelope (0 to 1 = 0 to 10 V)"
set yrange [0:1.05]
set ytics nomirror
# The right-hand axis shows the centre frequency each level sets.
set link y2 via hz(y) inverse (log(y / 440.0) / log(2.0) + 5.0) / 10.0
set y2tics ("20 Hz" 20, "100 Hz" 100, "440 Hz" 440, "1 kHz" 1000, "4 kHz" 4000, "14 kHz" 14080)
set y2label "filter centre frequency"
plot folder."/envelope.csv" every ::1 using ($1 / rate):2 with lines lw 2 lc rgb "#1f6fb4"

unset link y2
unset y2tics
unset y2label
set output folder."/response.png"
set title "The filter's magnitude response (LP, Bandwidth 0.7 = 7 V) at centre frequencies the envelope passes"
set datafile separator whitespace
set logscale x
set xrange [10:22050]
set yrange [-60:15]
set xlabel "frequency (Hz)"
set ylabel "magnitude (dB)"
set key bottom left box opaque
plot for [i = 1:words(levels)] folder."/response.txt" index (i - 1) using 1:2 with lines lw 2 \
     title sprintf("Center Freq %s (%.0f Hz)", word(levels, i), hz(word(levels, i) + 0.0))
