// The shop's items over HTTP: GET /app/Shop/Items lists them; a POST whose JSON body names a
// title adds one first (as the user logged in, who becomes its creator). The result is JSON.
import { Item } from 'class:Item';

export class Items extends App {
  async run() {
    const args = this.args || {};
    const title = String(args.title ?? '').trim();
    let added = null;
    if (title !== '') {
      const price = Number(args.price ?? 0);
      if (!Number.isInteger(price) || price < 0) throw new Error(`The price must be a whole number of 0 or more, not "${args.price}"`);
      const item = new Item();
      item.title = title;
      item.price = price;
      item.save();
      added = item.id;
    }
    const items = [];
    for (const item of Item.where(Item.price, WhereOperator.GreaterThanOrEqual, 0).orderBy(Item.title, SortOrder.Asc).select())
      items.push({ id: item.id, title: item.title, price: item.price });
    return { added, items };
  }
}
