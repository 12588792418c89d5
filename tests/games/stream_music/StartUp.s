// Music looping on a stream channel for a second, then stopped; after a
// second and a half of silence a short piece plays once and is waited for.
@@reset
@@top
\gvar,int,stage,advanced,done
\scp,snd[0]
\l,"loop.ogg"
\v,255,0
\p,1
\cal,stage=1
\time
\time,1000
\scp,snd[0]
// Where the channel is, in milliseconds: it has moved on by now.
\?sk
\cal,advanced=ResultInt[0]>500
\s,0
\cal,stage=2
\time
\time,1500
\scp,snd[0]
\l,"short.ogg"
\v,255,0
\p,0
\cal,stage=3
\wav,0
\cal,done=1
