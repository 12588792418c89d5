@@restored
\cal,back=ticks
\thrd,0
