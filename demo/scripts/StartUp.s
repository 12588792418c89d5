// The demo game.

// A reset (the exit question's "return to title") starts again here.
@@reset
\jmp,@@top

@@top
\gvar,int,hello
\cal,hello=1
\cal,hello=hello+1
