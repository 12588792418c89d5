// A one-second piece played once on a stream channel and waited for: the
// variable after the wait is set, and the script ends, in the frame in which
// the piece has been decoded to its end.
@@reset
@@top
\gvar,int,done
\scp,snd[0]
\l,"second.ogg"
\v,255,0
\p,0
\wav,0
\cal,done=1
