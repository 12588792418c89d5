// A list's index commands outside the list say so on standard error and go
// on; a query outside it stops the game.
@@reset
@@top
\gvar,list,ls
\gvar,int,before,after
\scp,ls
\a,{one}
\aa,9,{x}
\dd,5
\sw,0,1
\?c
\cal,before=ResultInt[0]
\?s,5
\cal,after=1
