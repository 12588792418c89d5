// A tick a frame; the engine stops while the window is minimised, and the
// restore label notes the tick it came back at.
@@reset
@@top
\svar,int,ticks,back
@@loop
\cal,ticks=ticks+1
\wait,16
\jmp,@@loop
