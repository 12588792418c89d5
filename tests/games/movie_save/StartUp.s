// A save while a movie runs; the load reopens it at the saved millisecond
// and runs it on to its end.
@@reset
@@top
\svar,int,resumed
\gvar,show,mv
\gvar,int,stage,savedAt,loadedAt,running,ended
\scp,mv
\l,"op.mpg"
\pp,16,16
\p
\wait,500
\?sk
\cal,savedAt=ResultInt[0]
\scp,dat
\s,"movie.svd"
\if,resumed==1
\jmp,@@resumed
\fi
// The first pass: the movie goes on, then the reset takes it away, and the
// save brings it back.
\cal,stage=1
\wait,300
\scp,mv
\i
\cal,resumed=1
\scp,dat
\l,"movie.svd"
\jmp,@@out
@@resumed
\scp,mv
\?sk
\cal,loadedAt=ResultInt[0]
\?p
\cal,running=ResultInt[0]
\cal,stage=2
@@poll
\?p
\if,ResultInt[0]==1
\wait,10
\jmp,@@poll
\fi
\cal,ended=1
\wait,100
@@out
