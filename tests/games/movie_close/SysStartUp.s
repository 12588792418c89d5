@@close
\cal,closed=closed+1
