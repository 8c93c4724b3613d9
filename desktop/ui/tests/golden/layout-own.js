[
  new AttributePanel( { caption: `Changed` }, [
    new Attribute( { name: 'NAME', label: `Name` } )
  ] )
]