[
  new AttributePanel( { caption: `Contact`, hint: `Contact`, alignment: Alignment.Left }, [
  new Attribute( { name: 'CITY', label: false, alignment: Alignment.Left } ), 
  new Attribute( { name: 'RANK', label: `Rank`, type: AttributeValueType.Integer, alignment: Alignment.Right } )
] ), 
  new AttributePanel( { caption: `Notes`, hint: `Notes`, alignment: Alignment.Left, borderColor: 'Red', headerBackground: 'Yellow' }, [
  new Attribute( { name: 'NOTE', label: `Note`, alignment: Alignment.Left, background: 'Aqua' } )
] ), 
  new Attribute( { name: 'OWNER', label: `Owner`, alignment: Alignment.Left, subattributes: [
  new Attribute( { name: 'OWNER_NAME', label: `Owner_name`, alignment: Alignment.Left } )
], expanded: true } ), 
  new AttributeHorizontalSplit( { alignment: Alignment.Left }, [
  new Attribute( { name: 'LEFT', label: `Left`, alignment: Alignment.Left } ), 
  new Attribute( { name: 'RIGHT', label: `Right`, alignment: Alignment.Left } )
] ), 
  new AttributeSpace( { alignment: Alignment.Left } )
]