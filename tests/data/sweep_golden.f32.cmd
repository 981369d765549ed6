# Regenerates sweep_golden.f32 (raw little-endian floats): the host's logarithmic sweep
# source passed unchanged through the filter's Custom type (a0 = 1), from build/<preset>/bin.
# The same samples must come out on every target.
./modhost render ./Module.so --pin "Filter Type=Custom" --pin a0=0.1 --pin "Input=sweep:20:20000:0.25:0.8" --rate 48000 --duration 0.25 --raw sweep_golden.f32
