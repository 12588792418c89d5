// Music on a stream channel at full volume; after a second the script turns
// the music group down to a quarter, a second later sets the same volume
// again (nothing to apply), and a second after that mutes the group.
@@reset
@@top
\gvar,int,stage,volume,muted
\scp,snd[0]
\l,"loop.ogg"
\v,255,0
\p,1
\cal,stage=1
\time
\time,1000
\scp,cfg
\vb,64
\cal,stage=2
\time
\time,1000
\scp,cfg
\vtv,0,64
\?vb
\cal,volume=ResultInt[0]
\cal,stage=3
\time
\time,1000
\scp,cfg
\vbm,1
\?vtm,0
\cal,muted=ResultInt[0]
\time
\time,1000
