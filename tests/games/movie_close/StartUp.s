// The window's close while a movie runs is refused and the close label does
// not run; once the movie has ended the label runs.
@@reset
@@top
\svar,int,closed
\gvar,show,mv
\gvar,int,ended
\scp,mv
\l,"op.mpg"
\p
@@poll
\?p
\if,ResultInt[0]==1
\wait,10
\jmp,@@poll
\fi
\cal,ended=1
@@idle
\wait,50
\jmp,@@idle
