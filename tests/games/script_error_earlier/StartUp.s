// A statement fails some frames in, while the script has more to run.
@@reset
@@top
\wait,50
\cal,y=1
\wait,-1
