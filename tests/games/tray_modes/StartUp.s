// Mode 3 (an icon only while minimised, then off the task bar): the game
// minimises itself a second in; a click on the icon brings it back. Then
// mode 1 puts the icon up for good, and mode 0 takes it away.
@@reset
@@top
\svar,int,minimised,restored
\time
\time,1000
\scp,cfg
\ttm,3
\scp,sys
\fm
@@wait
\time
\time,100
\if,restored==0
\jmp,@@wait
\fi
\time
\time,1000
\scp,cfg
\ttm,1
\time
\time,1000
\scp,cfg
\ttm,0
@@idle
\time
\time,1000
\jmp,@@idle
