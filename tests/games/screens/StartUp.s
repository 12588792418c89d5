// The built-in screens, opened by keys: F1 the menu, F2 the backlog, F3 the
// save screen, F4 the load screen. Two lines go into the backlog; "score"
// tells a loaded game from a running one.
@@reset
@@top
\scp,sys
\lk,0
\scp,skey
\a,65648,"menu"
\a,65649,"log"
\a,65650,"save"
\a,65651,"load"
\gvar,img,back
\gvar,msg,win
\gvar,int,flag,score
\scp,back
\l,"back.png"
\p,0,0,0,0
\e,1
\scp,win
\ts,0,0,300,40
\t,{first line}
\lg
\cc
\t,{second line}
\lg
\cc
\cal,score=1
@@wait
\clk
\jmp,@@wait
