// A message window types with and without its auto play: with it, every
// character it types adds to the engine's auto-play timer, which the
// system object reads back.
@@reset
@@top
\gvar,msg,win
\gvar,int,plain,typed
\scp,win
\ts,0,0,300,60
\e,1
\t,"ab"
\mc
\scp,sys
\?ap
\cal,plain=ResultInt[0]
\scp,win
\ap,1
\t,"cdefg"
\mc
\scp,sys
\?ap
\cal,typed=ResultInt[0]
