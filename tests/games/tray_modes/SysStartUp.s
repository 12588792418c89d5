@@minimised
\cal,minimised=minimised+1
\thrd,0
@@restored
\cal,restored=restored+1
\thrd,0
