// The settings dialog asked for by the script: the first time the player
// chooses 60 FPS, turns the music down, mutes the first voice and presses
// OK; the second time (on the page shown last) turns the music off and
// cancels.
@@reset
@@top
\gvar,int,before,fps,vol,voicemute,cancelled,done
\scp,cfg
\?fps
\cal,before=ResultInt[0]
\scp,sys
\c
\scp,cfg
\?fps
\cal,fps=ResultInt[0]
\?vb
\cal,vol=ResultInt[0]
\?cvm,"Alice"
\cal,voicemute=ResultInt[0]
\scp,sys
\c
\scp,cfg
\?vb
\cal,cancelled=ResultInt[0]
\cal,done=1
\time
\time,100
