// A game that asks before the player closes its window, waiting for a click.
@@reset
@@top
\gvar,int,waiting
\cal,waiting=1
\clk
\cal,waiting=0
