// The script's last statement fails (y is not declared): the game has not
// run out, it has failed.
@@reset
@@top
\cal,y=1
