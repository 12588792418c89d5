// An effect of 300 ms started twice, at least 160 ms apart: the second
// start is taken only when the game's DirectSoundLockTime is shorter.
@@reset
@@top
\gvar,int,restarted
\scp,dsnd[0]
\l,"tone.wav"
\time
\p
\time,160
\p
// The first start has ended by now, a second one has not.
\time,380
\?p
\cal,restarted=ResultInt[0]
\time,1000
