// The game's line replacer turns "foo" into "bar" in every line read.
@@reset
@@top
\gvar,str,word
\cal,word="foo"
