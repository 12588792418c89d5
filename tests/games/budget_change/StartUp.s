// The statement budget lowered by the script stops the frame it runs in:
// the label lines, the declaration, \scp and \run are five statements, so
// the frame ends there, and each later one runs four.
@@reset
@@top
\gvar,int,i
\scp,sys
\run,4
\for,i=0,i<20,i++
\next
\wait,-1
